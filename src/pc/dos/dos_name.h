// DOS file names: 8.3 components, device names, and the 11-character form that wildcard
// patterns are matched in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::dos {

enum class DeviceKind : uint8_t { kNone, kCon, kNul, kAux, kPrn, kCom, kLpt, kClock };

struct DeviceName {
  DeviceKind kind = DeviceKind::kNone;
  uint8_t unit = 0;  // COMn / LPTn number
  bool is_device() const { return kind != DeviceKind::kNone; }
};

// The device a path component names ("CON", "nul.txt", "COM2"), with or without extension.
DeviceName DeviceOf(std::string_view component);
// The device's own name ("CON", "COM1", ...).
std::string DeviceText(const DeviceName& device);

// Upper-cases a path component and cuts its name to 8 and its extension to 3 characters, as
// DOS does; nullopt when it holds a character DOS does not allow in names (wildcards only
// when `wildcards` is set), or more than one dot.
std::optional<std::string> NormalizeComponent(std::string_view component, bool wildcards = false);

// "FOO.TXT" -> "FOO     TXT"; "*" fills the rest of its field with "?".
std::string ToFcbName(std::string_view name);
// Whether an 11-character name matches an 11-character pattern ("?" matches any character,
// including the blank padding).
bool FcbMatch(std::string_view pattern, std::string_view name);

// ASCII upper and lower case of a whole string.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

}  // namespace pc::dos
