// Offsets of the BIOS data area fields (segment 0040h) and the bits of its keyboard flags, for
// every part of the machine that reads or writes them.
#pragma once

#include <cstdint>

namespace pc::bios::bda {

inline constexpr uint16_t kSegment = 0x0040;
// The linear address of a field.
constexpr uint32_t At(uint16_t offset) {
  return (uint32_t{kSegment} << 4) + offset;
}

inline constexpr uint16_t kEquipment = 0x10;            // word: installed hardware
inline constexpr uint16_t kMemorySizeKb = 0x13;         // word: conventional memory in KB
inline constexpr uint16_t kKeyFlags = 0x17;             // byte: shift states and lock modes
inline constexpr uint16_t kKeyFlags2 = 0x18;            // byte: keys held down
inline constexpr uint16_t kAltKeypad = 0x19;            // byte: number typed with Alt on the keypad
inline constexpr uint16_t kKeyBufferHead = 0x1A;        // word: offset of the next key to read
inline constexpr uint16_t kKeyBufferTail = 0x1C;        // word: offset where the next key goes
inline constexpr uint16_t kKeyBufferDefault = 0x1E;     // 16 words of type-ahead buffer
inline constexpr uint16_t kKeyBufferDefaultEnd = 0x3E;  // first offset past it

// Video fields (kept by the video BIOS).
inline constexpr uint16_t kVideoMode = 0x49;        // byte: current BIOS mode
inline constexpr uint16_t kVideoColumns = 0x4A;     // word: text columns
inline constexpr uint16_t kVideoPageSize = 0x4C;    // word: bytes per page
inline constexpr uint16_t kVideoPageStart = 0x4E;   // word: offset of the active page
inline constexpr uint16_t kCursorPositions = 0x50;  // 8 words: column, row per page
inline constexpr uint16_t kCursorShape = 0x60;      // word: end line, start line
inline constexpr uint16_t kActivePage = 0x62;       // byte
inline constexpr uint16_t kCrtcPort = 0x63;         // word: 3B4h or 3D4h
inline constexpr uint16_t kModeControl = 0x65;      // byte: copy of the CGA mode register
inline constexpr uint16_t kColourSelect = 0x66;     // byte: copy of the CGA colour register

inline constexpr uint16_t kTickCount = 0x6C;     // dword: timer ticks since midnight
inline constexpr uint16_t kMidnightFlag = 0x70;  // byte: set when the count passed midnight
inline constexpr uint16_t kBreakFlag = 0x71;     // byte: bit 7 set by Ctrl-Break
inline constexpr uint16_t kResetFlag = 0x72;     // word

inline constexpr uint16_t kKeyBufferStart = 0x80;  // word: offset of the buffer's first byte
inline constexpr uint16_t kKeyBufferEnd = 0x82;    // word: offset past its last byte

// More video fields (EGA and later).
inline constexpr uint16_t kVideoRows = 0x84;           // byte: text rows minus one
inline constexpr uint16_t kCharHeight = 0x85;          // word: scan lines per character
inline constexpr uint16_t kVideoControl = 0x87;        // byte: EGA/VGA control flags
inline constexpr uint16_t kVideoSwitches = 0x88;       // byte: EGA switch settings
inline constexpr uint16_t kVgaFlags = 0x89;            // byte
inline constexpr uint16_t kDisplayCombination = 0x8A;  // byte: index into the DCC table

inline constexpr uint16_t kKeyFlags3 = 0x96;    // byte: enhanced keyboard state
inline constexpr uint16_t kKeyLeds = 0x97;      // byte: keyboard LEDs and acknowledgements
inline constexpr uint16_t kSavePointer = 0xA8;  // dword: far pointer to the video save table

inline constexpr uint32_t kTicksPerDay = 0x1800B0;  // 1,573,040: the count wraps at midnight

// kKeyFlags
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrlDown = 0x04;
inline constexpr uint8_t kAltDown = 0x08;
inline constexpr uint8_t kScrollLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kCapsLock = 0x40;
inline constexpr uint8_t kInsertMode = 0x80;
// kKeyFlags2
inline constexpr uint8_t kLeftCtrlDown = 0x01;
inline constexpr uint8_t kLeftAltDown = 0x02;
inline constexpr uint8_t kSysReqDown = 0x04;
inline constexpr uint8_t kScrollDown = 0x10;
inline constexpr uint8_t kNumDown = 0x20;
inline constexpr uint8_t kCapsDown = 0x40;
inline constexpr uint8_t kInsertDown = 0x80;
// kKeyFlags3
inline constexpr uint8_t kLastE1 = 0x01;
inline constexpr uint8_t kLastE0 = 0x02;
inline constexpr uint8_t kRightCtrlDown = 0x04;
inline constexpr uint8_t kRightAltDown = 0x08;
inline constexpr uint8_t kEnhancedKeyboard = 0x10;
// kKeyLeds
inline constexpr uint8_t kLedScroll = 0x01;
inline constexpr uint8_t kLedNum = 0x02;
inline constexpr uint8_t kLedCaps = 0x04;
inline constexpr uint8_t kAckReceived = 0x10;
inline constexpr uint8_t kResendReceived = 0x20;

}  // namespace pc::bios::bda
