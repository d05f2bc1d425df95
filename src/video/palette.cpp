// The palette registers and their copy, the CGA palette and background, the blink switch and
// the retrace-synchronised loading of the VGA colour table.
#include "video/palette.h"

#include <array>
#include <vector>

#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "video/colour_conversion.h"
#include "video/default_colours.h"
#include "video/display_detection.h"
#include "video/surface.h"
#include "video/video_hardware.h"

namespace kesto {
namespace {

// Sends colour settings to the display by port writes or BIOS calls, mostly timed to the vertical
// retrace. The register setters change registers_ and then call WritePaletteRegisters, which picks
// the route for the adapter. Entry 16 holds the background that SetBackground stores and
// SetCgaPalette copies into register 0. LoadDac and ReadDac work on the colour table alone and
// leave registers_ as it is.
constexpr uint16_t kBdaMode = 0x49;
constexpr uint16_t kBdaModeRegister = 0x65;
constexpr uint16_t kBdaColourSelect = 0x66;
constexpr uint16_t kBdaSavePointer = 0xA8;
// Both run lengths must stay multiples of 3, so that a pause falls between entries and not inside
// a triple.
constexpr uint16_t kDacRunBytes = 384;      // sent per vertical retrace
constexpr uint16_t kDacRunBytes8086 = 192;  // 64 entries, one out at a time
// A display whose status bit never moves must not hang the program.
constexpr int kRetracePollLimit = 2'000'000;

}  // namespace

Palette::Palette(VideoHardware& hw, DisplayDetection& detection, DrawingSurface& surface,
                 NearHeap& heap)
    : hw_(hw), detection_(detection), surface_(surface), heap_(heap) {
  for (uint8_t i = 0; i < 16; ++i) registers_[i] = i;
}

// Waits out a retrace already under way, then waits for the next to begin, so the caller gets a
// whole interval. Callers turn interrupts off only after it returns, and it does nothing on an
// adapter without a retrace mask.
void Palette::WaitRetraceStart() {
  const AdapterRecord& a = detection_.adapter();
  if (a.retrace_mask == 0) return;
  int polls = 0;
  while ((hw_.In(a.status_port) & 0x08) && ++polls < kRetracePollLimit) {
  }
  while (!(hw_.In(a.status_port) & 0x08) && ++polls < kRetracePollLimit) {
  }
  // The wait is a poll point: a timer tick that fell due while the status bit was watched
  // is taken now, so that fades and cycles keep the time of day.
  hw_.machine().Poll();
}

// --- the register copy --------------------------------------------------------------------------

void Palette::WritePaletteRegisters() {
  // The first matching route is taken: CRT controller, attribute controller, then BIOS. Only the
  // BIOS route passes on the 17th entry.
  const AdapterRecord& a = detection_.adapter();
  // 1
  const bool colours64 = (hw_.Bda8(kBdaMode) & 0x7F) >= 0x10 || (a.mono_active && a.incolor);
  // 2: the InColor card takes its palette through the CRT controller
  if (colours64 && a.mono_active) {
    hw_.WriteIndexed(kMonoCrtc, 0x17, 0x1F);
    hw_.Out(kMonoCrtc, 0x1C);
    // The value read is not wanted; the read sets the card back to its first palette entry for the
    // 16 writes that follow.
    hw_.In(kMonoCrtc + 1);
    for (int i = 0; i < 16; ++i) hw_.Out(kMonoCrtc + 1, registers_[i]);
    return;
  }
  // 3
  std::array<uint8_t, 17> values = registers_;
  if (!colours64 && a.ega_color) {
    for (int i = 0; i < 16; ++i) {
      // Outside the 64-colour modes only four bits count, and bright colours get the upper bits
      // too: 9 becomes 0x39 while 6 stays 6. The change is made in the local copy, so registers_
      // keeps what the caller set.
      const uint8_t v = registers_[i] & 0x0F;
      values[i] = v > 7 ? static_cast<uint8_t>(v | 0x38) : v;
    }
  }
  // 4
  if (a.ega_color) {
    WaitRetraceStart();
    hw_.DisableInterrupts();
    // Reading the status port makes the attribute port expect an index next. Interrupts stay off
    // so that nothing can come between an index and its value.
    hw_.In(a.status_port);
    for (uint8_t i = 0; i < 16; ++i) {
      hw_.Out(kAttributePort, i);
      hw_.Out(kAttributePort, values[i]);
    }
    // Bit 5 gives the palette back to the display; without this write the screen would stay blank.
    hw_.Out(kAttributePort, 0x20);
    hw_.EnableInterrupts();
    const pc::FarPtr table =
        hw_.machine().memory().ReadFarPtr(pc::FarPtr{0x40, kBdaSavePointer}.Linear());
    // The second pointer of the BIOS save table leads to an area that holds the palette registers.
    // It is kept in step when both pointers are set.
    if (!table.IsNull()) {
      const pc::FarPtr dynamic = hw_.machine().memory().ReadFarPtr((table + 4).Linear());
      if (!dynamic.IsNull()) {
        for (uint16_t i = 0; i < 16; ++i) hw_.Poke8(dynamic + i, values[i]);
      }
    }
    return;
  }
  // 5
  DataSegment& data = heap_.data();
  for (uint16_t i = 0; i < 17; ++i)
    data.Write8(static_cast<uint16_t>(data_layout::kCallBuffer + i), values[i]);
  pc::Regs r;
  r.set_ax(0x1002);
  r.es = data.segment();
  r.set_dx(data_layout::kCallBuffer);
  hw_.Int10(r);
}

// Each call rewrites the whole register set and may wait for a retrace, so larger changes are
// better made through registers() with one write at the end.
void Palette::SetPaletteRegister(uint8_t reg, uint8_t value) {
  if (reg > 16) return;
  registers_[reg] = value & 0x3F;
  WritePaletteRegisters();
}

void Palette::SetIdentityPalette() {
  for (uint8_t i = 0; i < 16; ++i) registers_[i] = i;
  registers_[16] = 0;
  WritePaletteRegisters();
}

void Palette::SetEgaDefaultPalette() {
  for (uint8_t i = 0; i < 16; ++i) registers_[i] = IrgbTo64(i);
  registers_[16] = 0;
  WritePaletteRegisters();
}

void Palette::SetModeDefaultRegisters() {
  const ModeName mode = surface_.current_mode;
  if (mode == MakeModeName('G') || mode == MakeModeName('N')) {
    SetEgaDefaultPalette();
  } else {
    SetIdentityPalette();
  }
}

// --- CGA palette, background and blink ----------------------------------------------------------

void Palette::SetCgaPalette(uint8_t number) {
  if (surface_.max_colour != 3 || number > 5) return;
  cga_palette_ = number;
  const AdapterRecord& a = detection_.adapter();
  if (a.pcjr || a.ega_color) {
    for (int i = 0; i < 3; ++i) registers_[1 + i] = kCgaPalette64[number][i];
    registers_[0] = registers_[16];
    WritePaletteRegisters();
    return;
  }
  // Numbers 3 to 5 are 0 to 2 with bit 4 of the colour select added. Number 5 sets that bit,
  // becomes 2, then sets 0x20 here and 0x04 in the mode register; number 4 becomes 1 and clears
  // both.
  uint8_t n = number;
  uint8_t select = hw_.Bda8(kBdaColourSelect);
  select = static_cast<uint8_t>(n >= 3 ? select | 0x10 : select & ~0x10);
  if (n >= 3) n = static_cast<uint8_t>(n - 3);
  select = static_cast<uint8_t>(n != 1 ? select | 0x20 : select & ~0x20);
  hw_.Out(0x3D9, select);
  // The BIOS data area keeps the last value written, which the next change starts from.
  hw_.SetBda8(kBdaColourSelect, select);
  uint8_t mode = hw_.Bda8(kBdaModeRegister);
  mode = static_cast<uint8_t>(n == 2 ? mode | 0x04 : mode & ~0x04);
  hw_.Out(0x3D8, mode);
  hw_.SetBda8(kBdaModeRegister, mode);
  if (a.ps2_bios) {
    static constexpr uint8_t kTriples[4][3] = {{42, 0, 42}, {42, 0, 0}, {63, 21, 63}, {63, 21, 21}};
    // Number 5 has the 0x04 bit set, so it picks triple 3 and loads it into entry 13; number 0
    // picks triple 0 for entry 5.
    const int which = (number > 2 ? 2 : 0) + ((mode & 0x04) ? 1 : 0);
    LoadDac(kTriples[which], number <= 2 ? 5 : 13, 1);
  }
}

void Palette::SetBackground(uint8_t colour) {
  registers_[16] = colour;
  const AdapterRecord& a = detection_.adapter();
  if (a.mono_active) return;
  const uint8_t bios_mode = hw_.Bda8(kBdaMode) & 0x7F;
  if (bios_mode == 6) {
    // In this mode the colour given is that of the foreground, so 0 would leave black on black.
    if (colour == 0) colour = 7;
    if (a.pcjr || a.ega_color) {
      registers_[1] = colour;
      WritePaletteRegisters();
    } else {
      hw_.Int10(0x0B00, colour);
    }
    return;
  }
  hw_.Int10(0x0B00, colour);
  // Applying the palette again carries the new background from entry 16 into register 0 on
  // adapters with palette registers.
  if (bios_mode == 4) SetCgaPalette(cga_palette_);
}

void Palette::SetBlink(bool on) {
  if (!surface_.text_mode() || surface_.current_mode == MakeModeName('2')) return;
  const AdapterRecord& a = detection_.adapter();
  if (a.ega_color || a.pcjr) {
    hw_.Int10(0x1003, on ? 1 : 0);
    return;
  }
  uint8_t mode = hw_.Bda8(kBdaModeRegister);
  mode = static_cast<uint8_t>(on ? mode | 0x20 : mode & ~0x20);
  hw_.Out(0x3D8, mode);
  hw_.SetBda8(kBdaModeRegister, mode);
}

// --- the VGA colour table -----------------------------------------------------------------------

void Palette::LoadDefaultDac() {
  static constexpr std::array<uint8_t, 768> kTable = DefaultColourTable();
  LoadDac(kTable.data(), 0, 256);
}

void Palette::LoadDac(const uint8_t* triples, uint16_t first, uint16_t count) {
  if (count == 0) return;
  WaitRetraceStart();
  hw_.DisableInterrupts();
  hw_.Out(0x3C6, 0xFF);
  hw_.Out(0x3C8, static_cast<uint8_t>(first));
  const uint32_t total = uint32_t{count} * 3;
  const uint32_t run = cpu_8086_ ? kDacRunBytes8086 : kDacRunBytes;
  for (uint32_t i = 0; i < total; ++i) {
    // A full table of 768 bytes takes two retraces, or four on an 8086. The table index advances
    // by itself and is not set again, so nothing that runs during the pause may move it.
    if (i > 0 && i % run == 0) {
      hw_.EnableInterrupts();
      WaitRetraceStart();
      hw_.DisableInterrupts();
    }
    hw_.Out(0x3C9, triples[i]);
  }
  hw_.EnableInterrupts();
}

void Palette::ReadDac(uint8_t* triples, uint16_t first, uint16_t count) {
  if (count == 0) return;
  WaitRetraceStart();
  hw_.DisableInterrupts();
  hw_.Out(0x3C8, static_cast<uint8_t>(first));
  // This write has to come last, as it is the one that puts the table into read mode.
  hw_.Out(0x3C7, static_cast<uint8_t>(first));
  const uint32_t total = uint32_t{count} * 3;
  const uint32_t run = cpu_8086_ ? kDacRunBytes8086 : kDacRunBytes;
  for (uint32_t i = 0; i < total; ++i) {
    if (i > 0 && i % run == 0) {
      hw_.EnableInterrupts();
      WaitRetraceStart();
      hw_.DisableInterrupts();
    }
    triples[i] = hw_.In(0x3C9);
  }
  hw_.EnableInterrupts();
}

bool Palette::UsesPaletteRegisters() const {
  const ModeName mode = surface_.current_mode;
  if (IsTextMode(mode)) return false;
  const char first = FirstChar(mode), second = SecondChar(mode);
  if (second != 0) return false;
  if (first >= 'A' && first <= 'K' && first != 'I') return true;
  if (first == 'N') return true;
  if (first == 'M' || first == 'Q' || first == 'V') return !detection_.adapter().analog;
  return false;
}

}  // namespace kesto
