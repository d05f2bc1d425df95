// Name rules of the DOS kernel.
#include "pc/dos/dos_name.h"

#include <array>

namespace pc::dos {
namespace {

// Converts single path components and file names between the forms the DOS layer uses.
// NormalizeComponent checks a component and cuts it to 8.3, DeviceOf tells whether it names a
// device, and ToFcbName pads a name or pattern to the 11 blank-filled characters that FcbMatch
// compares. Case is changed for ASCII letters only, so bytes from 0x80 up pass through unchanged,
// whatever the host locale.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Takes an unsigned char because a signed one would make bytes from 0x80 up negative and fail the
// control character test; as it is, they are allowed.
bool AllowedInName(unsigned char c, bool wildcards) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c == '*' || c == '?') return wildcards;
  constexpr std::string_view kForbidden = "\"+,/:;<=>[\\]| .";
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

DeviceName DeviceOf(std::string_view component) {
  // Without a dot, find gives npos and substr takes the whole component. "nul.txt" becomes "NUL",
  // and the blanks of "con .x" are dropped below.
  std::string base = UpperAscii(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  struct Entry {
    std::string_view name;
    DeviceKind kind;
    uint8_t unit;
  };
  // The match is exact, so "COM5" or "CONS" is an ordinary file name.
  static constexpr std::array<Entry, 12> kDevices = {{
      {"CON", DeviceKind::kCon, 0},
      {"NUL", DeviceKind::kNul, 0},
      {"AUX", DeviceKind::kAux, 0},
      {"PRN", DeviceKind::kPrn, 0},
      {"CLOCK$", DeviceKind::kClock, 0},
      {"COM1", DeviceKind::kCom, 1},
      {"COM2", DeviceKind::kCom, 2},
      {"COM3", DeviceKind::kCom, 3},
      {"COM4", DeviceKind::kCom, 4},
      {"LPT1", DeviceKind::kLpt, 1},
      {"LPT2", DeviceKind::kLpt, 2},
      {"LPT3", DeviceKind::kLpt, 3},
  }};
  for (const Entry& e : kDevices)
    if (base == e.name) return DeviceName{e.kind, e.unit};
  return DeviceName{};
}

std::string DeviceText(const DeviceName& device) {
  switch (device.kind) {
    case DeviceKind::kCon:
      return "CON";
    case DeviceKind::kNul:
      return "NUL";
    case DeviceKind::kAux:
      return "AUX";
    case DeviceKind::kPrn:
      return "PRN";
    case DeviceKind::kClock:
      return "CLOCK$";
    case DeviceKind::kCom:
      return "COM" + std::to_string(device.unit);
    case DeviceKind::kLpt:
      return "LPT" + std::to_string(device.unit);
    case DeviceKind::kNone:
      break;
  }
  return {};
}

std::optional<std::string> NormalizeComponent(std::string_view component, bool wildcards) {
  // Trailing blanks and a trailing dot are dropped, as DOS does.
  while (!component.empty() && component.back() == ' ') component.remove_suffix(1);
  // One dot goes, so "FOO." ends up as "FOO"; a lone "." becomes empty and is refused below.
  if (!component.empty() && component.back() == '.') component.remove_suffix(1);
  size_t dot = component.find('.');
  std::string_view name = component.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  // An empty name covers ".TXT" as well as a component of blanks only.
  if (name.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  for (char c : name)
    if (!AllowedInName(static_cast<unsigned char>(c), wildcards)) return std::nullopt;
  for (char c : ext)
    if (!AllowedInName(static_cast<unsigned char>(c), wildcards)) return std::nullopt;
  // The cut comes after the checks, so a forbidden character past the eighth still refuses the
  // whole name. "longfilename.text" gives "LONGFILE.TEX".
  std::string out = UpperAscii(name.substr(0, 8));
  if (!ext.empty()) out += "." + UpperAscii(ext.substr(0, 3));
  return out;
}

std::string ToFcbName(std::string_view name) {
  std::string out(11, ' ');
  size_t dot = name.find('.');
  // These two directory names have no extension; their dots go into the name field as plain
  // characters.
  if (name == "." || name == "..") dot = std::string_view::npos;
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = Upper(part[i]);
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return out;
}

// The comparison is case-sensitive, so both sides should come from ToFcbName, which upper-cases.
bool FcbMatch(std::string_view pattern, std::string_view name) {
  if (pattern.size() != 11 || name.size() != 11) return false;
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

}  // namespace pc::dos
