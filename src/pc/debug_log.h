// Debug channels: named streams of diagnostics on standard error, switched on by the host
// (for example --debug=dos,video). Off by default; the set of enabled channels is
// process-wide configuration written once at start-up.
#pragma once

#include <array>
#include <string_view>

namespace pc {

// Every channel some part of the system writes to, sorted; the host refuses other names.
inline constexpr std::array<std::string_view, 10> kDebugChannels = {
    "bios", "dos", "ems", "host", "keyboard", "memory", "mouse", "ports", "video", "xms"};
bool IsDebugChannel(std::string_view name);  // one of kDebugChannels or "all"

void EnableDebugChannels(std::string_view comma_separated);  // "all" enables every channel
bool DebugEnabled(std::string_view channel);
void DebugLog(std::string_view channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace pc
