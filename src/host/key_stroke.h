// Keys as the host types them on the virtual PC's keyboard: a PC scan code (set 1, US
// layout) with the modifiers held around it, and the names scripted input uses for them
// ("esc", "f1", "alt-x", "shift-tab", "a", "space", "return").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Scan codes of the modifier keys (set 1 make codes).
inline constexpr uint8_t kScanLeftShift = 0x2A;
inline constexpr uint8_t kScanCtrl = 0x1D;
inline constexpr uint8_t kScanAlt = 0x38;

struct KeyStroke {
  uint8_t scan = 0;       // set 1 make code
  bool extended = false;  // sent behind an E0h prefix (grey keys)
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool operator==(const KeyStroke&) const = default;
};

// One byte the keyboard sends: a make (press) or break (release) of a scan code.
struct ScanEvent {
  uint8_t scan = 0;
  bool extended = false;
  bool release = false;
  bool operator==(const ScanEvent&) const = default;
};

// The key name of the script language to the keystroke that types it on a US keyboard.
// Prefixes "shift-", "ctrl-" and "alt-" (any order, any case) hold modifiers; the rest is a
// named key ("f1" to "f12", "left", "pgup", "ins", "del", "tab", "backsp", "space", "esc",
// "return", "enter", ...) or one character. Combinations the key table has no code for
// ("alt-up", "shift-5") are refused, so every accepted name reaches the program as the code
// the script language gives that name.
std::optional<KeyStroke> ParseKeyStroke(std::string_view name);

// Why `name` is no key name, in one line: the close names when there are some
// ("unknown key name 'backspace' (did you mean backsp?)").
std::string UnknownKeyName(std::string_view name);

// The --keys=help text: every key name, the modifiers and what each accepts.
std::string KeyNamesHelp();

// The make and break codes for a keystroke: modifiers pressed first, released last.
std::vector<ScanEvent> ScanEventsFor(const KeyStroke& key);

}  // namespace host
