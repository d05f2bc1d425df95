// Key names to keystrokes on a US PC keyboard, following the script language's key table:
// which modifiers a named key accepts, which modifier wins when several are given, and the
// scan codes and shift state that type each character.
#include "host/key_stroke.h"

#include <array>
#include <cctype>
#include <string>

#include "host/name_suggest.h"

namespace host {
namespace {

// A named key and the modifiers the key table has a code for.
struct NamedKey {
  std::string_view name;
  // The same code serves press and release; ScanEventsFor marks the difference with a flag.
  uint8_t scan;
  // These three flags decide what ParseKeyStroke accepts: "shift-up" is a key, while "ctrl-up" and
  // "alt-up" are refused.
  bool with_shift;
  bool with_ctrl;
  bool with_alt;
};

// Cursor keys are the numeric keypad's (no E0h prefix): shifted they give digits, as the key
// table expects of "shift-left" and the like.
constexpr std::array<NamedKey, 28> kNamedKeys{{
    {"f1", 0x3B, true, true, true},      {"f2", 0x3C, true, true, true},
    {"f3", 0x3D, true, true, true},      {"f4", 0x3E, true, true, true},
    {"f5", 0x3F, true, true, true},      {"f6", 0x40, true, true, true},
    {"f7", 0x41, true, true, true},      {"f8", 0x42, true, true, true},
    {"f9", 0x43, true, true, true},      {"f10", 0x44, true, true, true},
    {"f11", 0x57, true, true, true},     {"f12", 0x58, true, true, true},
    {"left", 0x4B, true, true, false},   {"right", 0x4D, true, true, false},
    {"up", 0x48, true, false, false},    {"down", 0x50, true, false, false},
    {"pgup", 0x49, true, true, false},   {"pgdn", 0x51, true, true, false},
    {"home", 0x47, true, true, false},   {"end", 0x4F, true, true, false},
    {"ins", 0x52, true, false, false},   {"del", 0x53, true, false, false},
    {"tab", 0x0F, true, false, false},   {"backsp", 0x0E, true, true, false},
    {"space", 0x39, true, true, true},   {"esc", 0x01, true, true, false},
    {"return", 0x1C, true, true, false}, {"enter", 0x1C, true, true, false},
}};

// US layout: the characters of each key, unshifted and shifted.
struct CharKey {
  // Letters stand here in lower case, with the capital as the shifted character.
  char plain;
  char shifted;
  uint8_t scan;
};
// The space has no entry and is handled in CharStroke. The row order is also the order in which
// KeyNamesHelp prints the characters.
constexpr std::array<CharKey, 47> kCharKeys{{
    {'`', '~', 0x29},  {'1', '!', 0x02},  {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A},
    {'0', ')', 0x0B},  {'-', '_', 0x0C},  {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E},  {'s', 'S', 0x1F},  {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22},
    {'h', 'H', 0x23},  {'j', 'J', 0x24},  {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34},  {'/', '?', 0x35},
}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, so one index is valid for both texts in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Cuts the prefix off the caller's view only on a match, ignoring case; otherwise the view is
// untouched. A text that is nothing but the prefix becomes empty.
bool StripPrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size() || !EqualsIgnoreCase(text.substr(0, prefix.size()), prefix))
    return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The character alone decides the shift state: 'a' gives scan 0x1E without shift, 'A' the same
// scan with it, and '!' gives 0x02 with shift. Characters outside the table, apart from the space,
// give nullopt.
std::optional<KeyStroke> CharStroke(char c) {
  for (const CharKey& k : kCharKeys) {
    if (k.plain == c) return KeyStroke{k.scan, false, false, false, false};
    if (k.shifted == c) return KeyStroke{k.scan, false, true, false, false};
  }
  if (c == ' ') return KeyStroke{0x39, false, false, false, false};
  return std::nullopt;
}

}  // namespace

// Strips modifiers, reduces them to one, then looks up the rest as a named key or a single
// character. "Ctrl-Shift-F1" ends as scan 0x3B with shift only.
std::optional<KeyStroke> ParseKeyStroke(std::string_view name) {
  bool shift = false, ctrl = false, alt = false;
  // Modifiers may come in any order and may repeat; the loop ends at the first text that starts
  // with none of them.
  for (;;) {
    if (StripPrefix(name, "alt-")) {
      alt = true;
    } else if (StripPrefix(name, "ctrl-")) {
      ctrl = true;
    } else if (StripPrefix(name, "shift-")) {
      shift = true;
    } else {
      break;
    }
  }
  // One modifier decides the code: shift before ctrl before alt.
  if (shift) ctrl = alt = false;
  // From here on at most one of the three flags is set, which the checks below rely on.
  if (ctrl) alt = false;

  // Length separates the two kinds of key: two or more characters must be a named key, so "f1" is
  // looked up here while "f" goes to the character table.
  if (name.size() >= 2) {
    for (const NamedKey& k : kNamedKeys) {
      if (!EqualsIgnoreCase(k.name, name)) continue;
      // A known key with a modifier it has no code for is refused rather than sent without it, so
      // "alt-left" gives nullopt.
      if ((shift && !k.with_shift) || (ctrl && !k.with_ctrl) || (alt && !k.with_alt))
        return std::nullopt;
      return KeyStroke{k.scan, false, shift, ctrl, alt};
    }
    return std::nullopt;
  }
  // Reached when nothing follows the modifiers, as in "shift-".
  if (name.empty()) return std::nullopt;
  char c = name[0];
  bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
  if (shift || ctrl || alt) {
    // Modifiers combine with letters only. "shift-1" is refused; the shifted character is written
    // directly, as "!".
    if (!letter) return std::nullopt;
    // Each letter from a to z has a row in kCharKeys, so the lookup yields a key for them. Its
    // shift state is then overwritten: "ctrl-C" becomes scan 0x2E with ctrl and no shift.
    std::optional<KeyStroke> key =
        CharStroke(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    key->shift = shift;
    key->ctrl = ctrl;
    key->alt = alt;
    return key;
  }
  return CharStroke(c);
}

std::string UnknownKeyName(std::string_view name) {
  std::string message = "unknown key name '" + std::string(name) + "'";
  // Suggest for the key itself, keeping the modifiers written before it.
  std::string_view key = name;
  // The condition does all the work: each successful StripPrefix shortens key, and the loop stops
  // when no modifier is left in front.
  while (StripPrefix(key, "alt-") || StripPrefix(key, "ctrl-") || StripPrefix(key, "shift-")) {
  }
  // key is now the tail of name, so the difference in length is the modifiers exactly as typed.
  // For "Ctrl-hoem" that is "Ctrl-", and it is put before each suggestion.
  std::string_view modifiers = name.substr(0, name.size() - key.size());
  std::vector<std::string_view> names;
  for (const NamedKey& k : kNamedKeys) names.push_back(k.name);
  std::vector<std::string> close = CloseNames(key, names);
  for (std::string& c : close) c = std::string(modifiers) + c;
  if (close.size() > 4) close.resize(4);
  if (close.empty()) return message + " (--keys=help lists the key names)";
  return message + " (did you mean " + JoinAlternatives(close) + "?)";
}

// The ctrl and alt lists are built from the table's flags and follow it by themselves. The shift
// rule is fixed text, true because every row has with_shift set; a key without it would need that
// text changed.
std::string KeyNamesHelp() {
  std::string plain, with_ctrl, with_alt;
  for (const NamedKey& k : kNamedKeys) {
    plain += " " + std::string(k.name);
    if (k.with_ctrl) with_ctrl += " " + std::string(k.name);
    if (k.with_alt) with_alt += " " + std::string(k.name);
  }
  std::string chars;
  // Two passes print all unshifted characters first, then the shifted ones in the same key order.
  for (const CharKey& k : kCharKeys) chars += k.plain;
  for (const CharKey& k : kCharKeys) chars += k.shifted;
  return "Key names for --keys and --keys-file (any case):\n"
         "  named keys:" +
         plain + "\n  one character: " + chars +
         "\n"
         "  modifiers before a key: shift- ctrl- alt- (shift wins over ctrl, ctrl over alt);\n"
         "    with a letter, any of them; shift- with every named key;\n"
         "    ctrl- with:" +
         with_ctrl + "\n    alt- with:" + with_alt +
         "\n"
         "  @SECONDS: the virtual time of the tokens after it (without one, each key waits\n"
         "    until the program has read the one before)\n"
         "  mouse: move:X,Y press:N release:N (N: 1 left, 2 right, 3 middle)\n";
}

// Modifiers go down before the key and come up after it in reverse order, so they are held for the
// whole stroke. 'A' gives four events: left shift down, 0x1E down, 0x1E up, left shift up. The
// last field of each event is true for a release, and the extended mark applies to the key itself,
// not to the modifiers.
std::vector<ScanEvent> ScanEventsFor(const KeyStroke& key) {
  std::vector<ScanEvent> events;
  if (key.shift) events.push_back({kScanLeftShift, false, false});
  if (key.ctrl) events.push_back({kScanCtrl, false, false});
  if (key.alt) events.push_back({kScanAlt, false, false});
  events.push_back({key.scan, key.extended, false});
  events.push_back({key.scan, key.extended, true});
  if (key.alt) events.push_back({kScanAlt, false, true});
  if (key.ctrl) events.push_back({kScanCtrl, false, true});
  if (key.shift) events.push_back({kScanLeftShift, false, true});
  return events;
}

}  // namespace host
