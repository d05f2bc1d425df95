// The keyboard interrupt (int 09h): reads a scan code from port 60h, keeps the shift and lock
// states in the data area and stores key words in the type-ahead buffer. Key words that only
// the enhanced read functions report are stored with F0h in the character byte when it would
// be 0, so the standard functions can tell and skip them.
#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/bios/key_buffer.h"
#include "pc/bios/key_table.h"

namespace pc::bios {
namespace {

constexpr uint8_t kEnhancedMark = 0xF0;

// The digit a keypad key types with Alt held, or -1.
int KeypadDigit(uint8_t scan) {
  switch (scan) {
    case 0x47:
      return 7;
    case 0x48:
      return 8;
    case 0x49:
      return 9;
    case 0x4B:
      return 4;
    case 0x4C:
      return 5;
    case 0x4D:
      return 6;
    case 0x4F:
      return 1;
    case 0x50:
      return 2;
    case 0x51:
      return 3;
    case 0x52:
      return 0;
    default:
      return -1;
  }
}

}  // namespace

void Bios::KeyboardInterrupt(Regs& regs) {
  uint8_t code = machine_.ports().In8(0x60);
  HandleScanCode(code, regs);
  EndOfInterrupt();
}

void Bios::HandleScanCode(uint8_t code, const Regs& regs) {
  uint32_t flags3_at = bda::At(bda::kKeyFlags3);
  uint8_t flags3 = memory_.Read8(flags3_at);
  switch (code) {
    case 0x00:  // overrun
    case 0xFF:
      return;
    case 0xFA:  // acknowledgement of a command
      memory_.Write8(bda::At(bda::kKeyLeds),
                     memory_.Read8(bda::At(bda::kKeyLeds)) | bda::kAckReceived);
      return;
    case 0xFE:
      memory_.Write8(bda::At(bda::kKeyLeds),
                     memory_.Read8(bda::At(bda::kKeyLeds)) | bda::kResendReceived);
      return;
    case 0xE0:
      memory_.Write8(flags3_at, flags3 | bda::kLastE0);
      return;
    case 0xE1:
      memory_.Write8(flags3_at, flags3 | bda::kLastE1);
      return;
    default:
      break;
  }
  bool extended = (flags3 & bda::kLastE0) != 0;
  flags3 &= static_cast<uint8_t>(~bda::kLastE0);
  if (flags3 & bda::kLastE1) {
    // Pause sends E1 1D 45 and E1 9D C5; the sequence pauses nothing here and stores no key.
    if ((code & 0x7F) != 0x1D) flags3 &= static_cast<uint8_t>(~bda::kLastE1);
    memory_.Write8(flags3_at, flags3);
    return;
  }
  memory_.Write8(flags3_at, flags3);

  bool release = (code & 0x80) != 0;
  uint8_t scan = code & 0x7F;
  // The keyboard wraps grey keys in shift presses and releases of its own; they mean nothing.
  if (extended && (scan == 0x2A || scan == 0x36)) return;
  uint8_t flags = memory_.Read8(bda::At(bda::kKeyFlags));
  if (scan == 0x46 && (flags & bda::kCtrlDown)) {  // Ctrl-Break (Ctrl with Scroll Lock or Pause)
    if (!release) CtrlBreak(regs);
    return;
  }
  if (HandleShiftKey(scan, extended, release)) return;
  if (release) {
    if (scan == 0x52) {
      uint32_t at = bda::At(bda::kKeyFlags2);
      memory_.Write8(at, memory_.Read8(at) & static_cast<uint8_t>(~bda::kInsertDown));
    }
    return;
  }
  StoreKey(scan, extended);
}

bool Bios::HandleShiftKey(uint8_t scan, bool extended, bool release) {
  uint8_t flags = memory_.Read8(bda::At(bda::kKeyFlags));
  uint8_t flags2 = memory_.Read8(bda::At(bda::kKeyFlags2));
  uint8_t flags3 = memory_.Read8(bda::At(bda::kKeyFlags3));
  auto hold = [release](uint8_t& byte, uint8_t bit) {
    byte = release ? static_cast<uint8_t>(byte & ~bit) : static_cast<uint8_t>(byte | bit);
  };
  auto lock = [&](uint8_t active, uint8_t down) {
    if (!release && !(flags2 & down)) flags ^= active;  // toggles once per press
    hold(flags2, down);
  };
  bool alt_released = false;
  switch (scan) {
    case 0x2A:
      hold(flags, bda::kLeftShift);
      break;
    case 0x36:
      hold(flags, bda::kRightShift);
      break;
    case 0x1D:
      hold(extended ? flags3 : flags2, extended ? bda::kRightCtrlDown : bda::kLeftCtrlDown);
      break;
    case 0x38:
      hold(extended ? flags3 : flags2, extended ? bda::kRightAltDown : bda::kLeftAltDown);
      alt_released = release;
      break;
    case 0x3A:
      lock(bda::kCapsLock, bda::kCapsDown);
      break;
    case 0x45:
      lock(bda::kNumLock, bda::kNumDown);
      break;
    case 0x46:
      lock(bda::kScrollLock, bda::kScrollDown);
      break;
    default:
      return false;
  }
  bool ctrl = (flags2 & bda::kLeftCtrlDown) || (flags3 & bda::kRightCtrlDown);
  bool alt = (flags2 & bda::kLeftAltDown) || (flags3 & bda::kRightAltDown);
  flags = static_cast<uint8_t>((flags & ~(bda::kCtrlDown | bda::kAltDown)) |
                               (ctrl ? bda::kCtrlDown : 0) | (alt ? bda::kAltDown : 0));
  memory_.Write8(bda::At(bda::kKeyFlags), flags);
  memory_.Write8(bda::At(bda::kKeyFlags2), flags2);
  memory_.Write8(bda::At(bda::kKeyFlags3), flags3);
  uint32_t leds_at = bda::At(bda::kKeyLeds);
  uint8_t leds = memory_.Read8(leds_at) & static_cast<uint8_t>(~0x07);
  if (flags & bda::kScrollLock) leds |= bda::kLedScroll;
  if (flags & bda::kNumLock) leds |= bda::kLedNum;
  if (flags & bda::kCapsLock) leds |= bda::kLedCaps;
  memory_.Write8(leds_at, leds);

  if (alt_released && !alt) {  // a number typed on the keypad with Alt becomes a character
    uint32_t at = bda::At(bda::kAltKeypad);
    uint8_t number = memory_.Read8(at);
    memory_.Write8(at, 0);
    if (number != 0) KeyBuffer(memory_).Push(number);
  }
  return true;
}

void Bios::StoreKey(uint8_t scan, bool extended) {
  std::optional<KeyWords> keys = KeyWordsFor(scan, extended);
  if (!keys) return;
  uint8_t flags = memory_.Read8(bda::At(bda::kKeyFlags));
  bool shift = (flags & (bda::kLeftShift | bda::kRightShift)) != 0;
  KeyWords::Column column;
  if (flags & bda::kAltDown) {
    int digit = extended ? -1 : KeypadDigit(scan);
    if (digit >= 0) {
      uint32_t at = bda::At(bda::kAltKeypad);
      memory_.Write8(at, static_cast<uint8_t>(memory_.Read8(at) * 10 + digit));
      return;
    }
    if ((flags & bda::kCtrlDown) && scan == 0x53) return;  // Ctrl-Alt-Del restarts nothing
    column = KeyWords::kAlt;
  } else if (flags & bda::kCtrlDown) {
    column = KeyWords::kCtrl;
  } else {
    bool shifted = shift;
    if ((keys->flags & KeyWords::kLetter) && (flags & bda::kCapsLock)) shifted = !shifted;
    if (!extended && (keys->flags & KeyWords::kKeypad) && (flags & bda::kNumLock))
      shifted = !shifted;
    column = shifted ? KeyWords::kShift : KeyWords::kPlain;
  }
  uint16_t word = keys->words[column];
  if (word == 0) return;
  if (keys->EnhancedOnly(column) && (word & 0xFF) == 0) word |= kEnhancedMark;
  if (scan == 0x52 && (word & 0xFF) != '0') {  // Insert toggles insert mode once per press
    uint32_t at2 = bda::At(bda::kKeyFlags2);
    uint8_t flags2 = memory_.Read8(at2);
    if (!(flags2 & bda::kInsertDown)) {
      memory_.Write8(bda::At(bda::kKeyFlags), flags ^ bda::kInsertMode);
      memory_.Write8(at2, flags2 | bda::kInsertDown);
    }
  }
  KeyBuffer(memory_).Push(word);  // a full buffer loses the key
}

void Bios::CtrlBreak(const Regs& regs) {
  KeyBuffer buffer(memory_);
  buffer.Clear();
  uint32_t at = bda::At(bda::kBreakFlag);
  memory_.Write8(at, memory_.Read8(at) | 0x80);
  Regs hook = regs;
  machine_.Int(0x1B, hook);
  buffer.Push(0x0000);
}

}  // namespace pc::bios
