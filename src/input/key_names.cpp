// The key name table and the two directions of the translation.
#include "input/key_names.h"

#include <array>

namespace kesto {
namespace {

// Translates between key names and key codes, using one table for named keys and arithmetic for
// letters and control codes. ParseKeyName strips modifier prefixes, then looks up a longer name or
// computes the code of a single character. KeyName goes the other way, handing codes from 256 to
// ExtendedName, which works back from the scan code. Table entries are returned to callers as they
// are, so kNone must stay equal to kNoKeyName.
constexpr int16_t kNone = -1;
constexpr uint16_t kExtended = 256;

// One key with its code for each modifier. A code is a character, or 256 plus a scan code: f1 is
// 315, scan code 59.
struct KeyNameRow {
  std::string_view name;
  int16_t plain, shift, ctrl, alt;
};

// Searched from the top: f10 to f12 before f1 to f9, as the table has always been kept.
constexpr std::array<KeyNameRow, 28> kRows = {{
    {"f10", 324, 349, 359, 369},     {"f11", 389, 391, 393, 395},    {"f12", 390, 392, 394, 396},
    {"f1", 315, 340, 350, 360},      {"f2", 316, 341, 351, 361},     {"f3", 317, 342, 352, 362},
    {"f4", 318, 343, 353, 363},      {"f5", 319, 344, 354, 364},     {"f6", 320, 345, 355, 365},
    {"f7", 321, 346, 356, 366},      {"f8", 322, 347, 357, 367},     {"f9", 323, 348, 358, 368},
    {"left", 331, 52, 371, kNone},   {"right", 333, 54, 372, kNone}, {"up", 328, 56, kNone, kNone},
    {"down", 336, 50, kNone, kNone}, {"pgup", 329, 57, 388, kNone},  {"pgdn", 337, 51, 374, kNone},
    {"home", 327, 55, 375, kNone},   {"end", 335, 49, 373, kNone},   {"ins", 338, 48, kNone, kNone},
    {"del", 339, 46, kNone, kNone},  {"tab", 9, 271, kNone, kNone},  {"backsp", 8, 8, 127, kNone},
    {"space", 32, 32, 32, 32},       {"esc", 27, 27, 27, kNone},     {"return", 13, 13, 10, kNone},
    {"enter", 13, 13, 10, kNone},
}};

// Scan codes of the letter keys A to Z (scan code set 1).
constexpr std::array<uint8_t, 26> kLetterScans = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};

constexpr char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

constexpr bool IsLetter(char c) {
  return Lower(c) >= 'a' && Lower(c) <= 'z';
}

// Lengths must match too, so "f1" is not taken for "f10".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Shortens text only when the prefix is there, and otherwise leaves it unchanged.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size() || !SameIgnoringCase(text.substr(0, prefix.size()), prefix)) {
    return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

// The name of the key whose plain code is 256 + scan, for the function and cursor keys.
std::string_view PlainName(int scan) {
  // Only the plain column is searched, so keys with a character code, such as tab, are not found
  // here. An unknown scan code gives an empty name.
  for (const KeyNameRow& row : kRows) {
    if (row.plain == kExtended + scan) return row.name;
  }
  return {};
}

// Names a scan code by undoing its modifier. Shifted F1 is 84, and 84 - 25 is 59, the plain scan
// code of f1, so the result is "shift-f1".
std::string ExtendedName(int scan) {
  auto with = [](std::string_view prefix, std::string_view name) {
    return name.empty() ? std::string() : std::string(prefix) + std::string(name);
  };
  // shifted, ctrl and alt function keys F1 to F10
  if (scan >= 84 && scan <= 93) return with("shift-", PlainName(scan - 25));
  if (scan >= 94 && scan <= 103) return with("ctrl-", PlainName(scan - 35));
  if (scan >= 104 && scan <= 113) return with("alt-", PlainName(scan - 45));
  if (scan == 15) return "shift-tab";
  for (int letter = 0; letter < 26; ++letter) {
    if (kLetterScans[letter] == scan) return std::string("alt-") + static_cast<char>('a' + letter);
  }
  // These codes have no fixed distance from the plain ones, so they are listed singly. They must
  // agree with the table: 115 is ctrl-left, 371 there.
  switch (scan) {
    case 115:
      return "ctrl-left";
    case 116:
      return "ctrl-right";
    case 117:
      return "ctrl-end";
    case 118:
      return "ctrl-pgdn";
    case 119:
      return "ctrl-home";
    case 132:
      return "ctrl-pgup";
    case 135:
      return "shift-f11";
    case 136:
      return "shift-f12";
    case 137:
      return "ctrl-f11";
    case 138:
      return "ctrl-f12";
    case 139:
      return "alt-f11";
    case 140:
      return "alt-f12";
    default:
      break;
  }
  // F1 to F12 and the cursor keys
  return std::string(PlainName(scan));
}

}  // namespace

int32_t ParseKeyName(std::string_view text) {
  // 1: the modifier prefixes
  bool alt = false, ctrl = false, shift = false;
  // Repeats until a pass removes nothing, which allows any order: in "shift-alt-x" the first pass
  // takes shift and the second alt.
  for (bool more = true; more;) {
    more = false;
    if (TakePrefix(text, "alt-")) alt = more = true;
    if (TakePrefix(text, "ctrl-")) ctrl = more = true;
    if (TakePrefix(text, "shift-")) shift = more = true;
  }
  // 2: a named key
  if (text.size() >= 2) {
    for (const KeyNameRow& row : kRows) {
      if (!SameIgnoringCase(row.name, text)) continue;
      if (shift) return row.shift;
      if (ctrl) return row.ctrl;
      if (alt) return row.alt;
      return row.plain;
    }
    return kNoKeyName;
  }
  // 3: one character, or none
  const char c = text.empty() ? '\0' : text[0];
  if (shift) return IsLetter(c) ? Lower(c) - 32 : kNoKeyName;
  if (ctrl) {
    if (IsLetter(c)) return Lower(c) - 'a' + 1;
    // ctrl-\ ctrl-] ctrl-^ ctrl-_ are the names KeyName gives the codes 28 to 31
    if (c == '\\' || c == ']' || c == '^' || c == '_') return c - 64;
    return kNoKeyName;
  }
  // alt-x is 256 + 45, or 301.
  if (alt) return IsLetter(c) ? kExtended + kLetterScans[Lower(c) - 'a'] : kNoKeyName;
  // Through uint8_t, characters above 127 stay positive and cannot be mistaken for kNoKeyName.
  return static_cast<uint8_t>(c);
}

std::string KeyName(uint16_t code) {
  // These come before the general rules, which would otherwise name 8 "ctrl-h" and 9 "ctrl-i".
  switch (code) {
    case 0:
      return {};
    case 8:
      return "backsp";
    case 9:
      return "tab";
    case 13:
      return "return";
    case 27:
      return "esc";
    case 32:
      return "space";
    case 127:
      return "ctrl-backsp";
    default:
      break;
  }
  // Adding 64 gives the letter or sign behind a control code: 1 becomes "ctrl-a" and 28 "ctrl-\".
  if (code < 32) return std::string("ctrl-") + Lower(static_cast<char>(code + 64));
  if (code < 255) return std::string(1, static_cast<char>(code));
  if (code >= kExtended && code < 2 * kExtended) return ExtendedName(code - kExtended);
  return {};
}

}  // namespace kesto
