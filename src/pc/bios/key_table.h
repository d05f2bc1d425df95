// The key words (scan code high, character low) a US PC keyboard produces for each key, plain
// and with Shift, Ctrl or Alt, as the BIOS keyboard interrupt stores them. Scan codes are
// those of scan code set 1; keys sent with an E0 prefix (the grey cursor block, keypad Enter
// and keypad slash, right Ctrl and Alt) have their own table.
#pragma once

#include <cstdint>
#include <optional>

namespace pc::bios {

struct KeyWords {
  enum Column { kPlain, kShift, kCtrl, kAlt };
  // Flag bits
  static constexpr uint8_t kEnhancedPlain = 0x01;  // the word reaches only int 16h 10h/11h
  static constexpr uint8_t kEnhancedShift = 0x02;
  static constexpr uint8_t kEnhancedCtrl = 0x04;
  static constexpr uint8_t kEnhancedAlt = 0x08;
  static constexpr uint8_t kLetter = 0x10;  // Caps Lock swaps plain and shifted
  static constexpr uint8_t kKeypad = 0x20;  // Num Lock swaps plain and shifted; Alt types numbers

  uint16_t words[4] = {0, 0, 0, 0};  // 0: the combination stores no key
  uint8_t flags = 0;

  bool EnhancedOnly(Column c) const { return (flags & (1 << c)) != 0; }
};

// The entry of a key without prefix (scan 01h-58h) or with the E0 prefix; nullopt for keys
// that store nothing (modifiers, lock keys) or that do not exist.
std::optional<KeyWords> KeyWordsFor(uint8_t scan, bool extended);

// A key of the US layout that types a character, and whether Shift is needed for it.
struct CharacterKey {
  uint8_t scan = 0;
  bool shift = false;
};
std::optional<CharacterKey> KeyForCharacter(char c);

}  // namespace pc::bios
