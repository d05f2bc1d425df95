// The keyboard service (int 16h): reading and peeking keys in the standard form (00h, 01h)
// and the enhanced form (10h, 11h), shift states (02h, 12h) and storing a key (05h).
// The standard functions report keys as an 84-key keyboard's BIOS did: grey keys lose their
// E0h marks and keys that keyboard lacked (F11, F12, most Alt and Ctrl extras) are skipped.
#include <optional>

#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/bios/key_buffer.h"

namespace pc::bios {
namespace {

constexpr uint8_t kEnhancedMark = 0xF0;

std::optional<uint16_t> StandardForm(uint16_t word) {
  uint8_t scan = static_cast<uint8_t>(word >> 8);
  uint8_t ch = static_cast<uint8_t>(word);
  if (scan == 0xE0) return static_cast<uint16_t>((ch == 0x0D || ch == 0x0A ? 0x1C00 : 0x3500) | ch);
  if (scan > 0x84) return std::nullopt;
  if (scan != 0 && ch == kEnhancedMark) return std::nullopt;
  if (scan != 0 && ch == 0xE0) return static_cast<uint16_t>(word & 0xFF00);
  return word;
}

uint16_t EnhancedForm(uint16_t word) {
  if ((word >> 8) != 0 && (word & 0xFF) == kEnhancedMark) return word & 0xFF00;
  return word;
}

}  // namespace

std::optional<uint16_t> Bios::NextKey(bool enhanced, bool remove) {
  KeyBuffer buffer(memory_);
  for (;;) {
    std::optional<uint16_t> word = buffer.Peek();
    if (!word) return std::nullopt;
    std::optional<uint16_t> key = enhanced ? EnhancedForm(*word) : StandardForm(*word);
    if (!key || remove) buffer.Drop();  // the standard functions skip what they cannot report
    if (key) return key;
  }
}

uint16_t Bios::WaitForKey(bool enhanced) {
  // The wait runs with interrupts enabled, or no key could arrive.
  InterruptsOn on(machine_);
  for (;;) {
    if (std::optional<uint16_t> key = NextKey(enhanced, true)) return *key;
    if (machine_.clock().mode() == ClockMode::kVirtual && machine_.NextEventTicks() == kNever)
      throw MachineStop{
          1, "the program waits for a key, and nothing is left that could type one", true, {}};
    machine_.Idle();
  }
}

void Bios::KeyboardService(Regs& regs) {
  switch (regs.ah()) {
    case 0x00:
    case 0x10:
      regs.set_ax(WaitForKey(regs.ah() == 0x10));
      return;
    case 0x01:
    case 0x11: {
      machine_.Poll();
      std::optional<uint16_t> key = NextKey(regs.ah() == 0x11, false);
      regs.set_zero(!key);
      if (key) {
        regs.set_ax(*key);
      } else {
        machine_.NoteIdlePoll();
      }
      return;
    }
    case 0x02:
      regs.set_al(memory_.Read8(bda::At(bda::kKeyFlags)));
      return;
    case 0x05:  // store CX as a key
      regs.set_al(KeyBuffer(memory_).Push(regs.cx()) ? 0 : 1);
      return;
    case 0x12: {
      uint8_t flags2 = memory_.Read8(bda::At(bda::kKeyFlags2));
      uint8_t flags3 = memory_.Read8(bda::At(bda::kKeyFlags3));
      uint8_t held = (flags2 & (bda::kLeftCtrlDown | bda::kLeftAltDown)) |
                     (flags3 & (bda::kRightCtrlDown | bda::kRightAltDown)) |
                     (flags2 & (bda::kScrollDown | bda::kNumDown | bda::kCapsDown)) |
                     ((flags2 & bda::kSysReqDown) ? 0x80 : 0);
      regs.set_al(memory_.Read8(bda::At(bda::kKeyFlags)));
      regs.set_ah(held);
      return;
    }
    case 0x03:  // typematic rate: keys repeat as the host sends them
      return;
    default:
      ReportUnsupported(0x16, regs.ah());
      return;
  }
}

}  // namespace pc::bios
