// Debug channel switches and output.
#include "pc/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

namespace pc {
namespace {

// Configuration set once from the command line before any machine exists.
struct Channels {
  // The transparent comparator lets DebugEnabled look up a string_view without building a
  // std::string for each call.
  std::set<std::string, std::less<>> names;
  bool all = false;
};

// The static is built on the first call, so there is no start-up order to respect between source
// files.
Channels& TheChannels() {
  static Channels channels;
  return channels;
}

}  // namespace

void EnableDebugChannels(std::string_view list) {
  Channels& c = TheChannels();
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    if (name == "all") c.all = true;
    // Empty pieces are skipped, so "dos,,video" enables two channels. Names are stored unchecked;
    // IsDebugChannel is the separate test for that.
    if (!name.empty()) c.names.emplace(name);
    // Stopping here matters: npos + 1 wraps to 0, so remove_prefix would take nothing off and the
    // loop would never end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

bool IsDebugChannel(std::string_view name) {
  if (name == "all") return true;
  for (std::string_view c : kDebugChannels) {
    if (c == name) return true;
  }
  return false;
}

bool DebugEnabled(std::string_view channel) {
  const Channels& c = TheChannels();
  return c.all || c.names.count(channel) != 0;
}

void DebugLog(std::string_view channel, const char* format, ...) {
  if (!DebugEnabled(channel)) return;
  std::fprintf(stderr, "[%.*s] ", static_cast<int>(channel.size()), channel.data());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

}  // namespace pc
