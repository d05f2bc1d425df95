// BIOS text output and key input.
#include "startup/bios_screen.h"

#include "pc/machine.h"
#include "pc/regs.h"

namespace kesto {
namespace {

constexpr uint32_t kBdaRows = 0x484;  // rows on screen minus 1

}  // namespace

uint8_t BiosScreen::Mode() {
  pc::Regs r;
  r.set_ah(0x0F);
  machine_.Int(0x10, r);
  // The BIOS can report bit 7 set when the mode was set without clearing the screen, so the mask
  // drops it: 83h gives mode 3.
  return r.al() & 0x7F;
}

uint16_t BiosScreen::Columns() {
  pc::Regs r;
  r.set_ah(0x0F);
  machine_.Int(0x10, r);
  return r.ah() == 0 ? 80 : r.ah();
}

uint16_t BiosScreen::Rows() {
  const uint8_t rows = machine_.memory().Read8(kBdaRows);
  // The byte counts rows minus 1, so 24 gives 25; a zero byte also gives 25.
  return rows == 0 ? 25 : rows + 1;
}

void BiosScreen::SetMode(uint8_t mode) {
  pc::Regs r;
  r.set_ax(mode);
  machine_.Int(0x10, r);
}

void BiosScreen::Clear(uint8_t attribute) {
  pc::Regs r;
  // AL = 0 blanks the whole window instead of scrolling it; the corners are zero-based, hence the
  // minus 1 below.
  r.set_ax(0x0600);
  r.set_bh(attribute);
  r.set_cx(0);
  r.set_dh(static_cast<uint8_t>(Rows() - 1));
  r.set_dl(static_cast<uint8_t>(Columns() - 1));
  machine_.Int(0x10, r);
}

void BiosScreen::SetCursor(uint8_t row, uint8_t column) {
  pc::Regs r;
  r.set_ah(0x02);
  r.set_bh(0);
  r.set_dh(row);
  r.set_dl(column);
  machine_.Int(0x10, r);
}

void BiosScreen::WriteAt(uint8_t row, uint8_t column, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    // Function 09h leaves the cursor where it is, so it is moved before each character.
    SetCursor(row, column++);
    pc::Regs r;
    r.set_ah(0x09);
    r.set_al(static_cast<uint8_t>(c));
    r.set_bh(0);
    r.set_bl(attribute);
    r.set_cx(1);
    machine_.Int(0x10, r);
  }
}

void BiosScreen::SetBlink(bool on) {
  pc::Regs r;
  r.set_ax(0x1003);
  r.set_bl(on ? 1 : 0);
  machine_.Int(0x10, r);
}

bool BiosScreen::KeyWaiting() {
  pc::Regs r;
  r.set_ah(0x01);
  machine_.Int(0x16, r);
  return !r.zero();
}

uint16_t BiosScreen::ReadKey() {
  pc::Regs r;
  r.set_ah(0x00);
  machine_.Int(0x16, r);
  return r.ax();
}

// ReadKey blocks on an empty buffer, so KeyWaiting is asked before each read.
void BiosScreen::FlushKeys() {
  while (KeyWaiting()) ReadKey();
}

}  // namespace kesto
