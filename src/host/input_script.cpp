// Reads scripted input text into events: times, key names and mouse tokens.
#include "host/input_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "pc/clock.h"

namespace host {
namespace {

bool IsSeparator(char c) {
  // The cast matters: isspace is undefined for negative char values, which bytes above 127 can be.
  return c == ',' || std::isspace(static_cast<unsigned char>(c));
}

// Succeeds only if the number fills the whole text, so "12x" fails, as does a value too large for
// int. A minus sign is accepted, which is why callers check the range themselves.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "@SECONDS": a non-negative decimal number of seconds.
bool ParseSeconds(std::string_view text, double& seconds) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text) {
    // Keeps out signs, exponents, hex, "inf" and "nan", all of which strtod would accept. "1.2.3"
    // gets past this loop but fails below, because strtod stops at the second dot.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
  }
  // strtod needs a terminating zero, which a string_view does not promise.
  std::string copy(text);
  char* end = nullptr;
  seconds = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(seconds) && seconds < 1e9;
}

}  // namespace

// Works in one pass, left to right. On failure, events and time set by earlier tokens stay in the
// caller's variables.
bool ParseInputScript(std::string_view text, uint64_t& time_ticks, std::vector<InputEvent>& events,
                      std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    // The character here is not a separator, so the token has at least one character and token[0]
    // below is valid.
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    std::string_view token = text.substr(start, i - start);
    // "move:X,Y" carries its own comma.
    if (token.starts_with("move:") && i < text.size() && text[i] == ',') {
      // For "move:10,20" the first scan stops at "move:10"; this one extends it to the next
      // separator. In "move:10, 20" the blank ends it at once, leaving an empty Y that is refused
      // below.
      size_t j = i + 1;
      while (j < text.size() && !IsSeparator(text[j])) ++j;
      token = text.substr(start, j - start);
      i = j;
    }

    InputEvent event;
    event.at_ticks = time_ticks;
    if (token[0] == '@') {
      double seconds = 0;
      if (!ParseSeconds(token.substr(1), seconds)) {
        error = "bad time '" + std::string(token) + "' (expected @SECONDS)";
        return false;
      }
      // The time is set, not added: after "@2 a @5 b", b is due at 5 seconds, not 7.
      time_ticks = pc::Clock::FromSeconds(seconds);
      continue;
    }
    if (token.starts_with("move:")) {
      std::string_view rest = token.substr(5);
      size_t comma = rest.find(',');
      if (comma == std::string_view::npos || !ParseInt(rest.substr(0, comma), event.x) ||
          !ParseInt(rest.substr(comma + 1), event.y) || event.x < 0 || event.y < 0) {
        error = "bad mouse move '" + std::string(token) + "' (expected move:X,Y)";
        return false;
      }
      event.kind = InputEvent::Kind::kMouseMove;
    } else if (token.starts_with("press:") || token.starts_with("release:")) {
      bool press = token.starts_with("press:");
      std::string_view number = token.substr(press ? 6 : 8);
      if (!ParseInt(number, event.button) || event.button < 1 || event.button > 3) {
        error = "bad mouse button '" + std::string(token) + "' (expected 1, 2 or 3)";
        return false;
      }
      event.kind = press ? InputEvent::Kind::kMousePress : InputEvent::Kind::kMouseRelease;
    } else {
      // The mouse prefixes are matched in lower case only, so "Press:1" arrives here and is
      // treated as a key name.
      std::optional<KeyStroke> key = ParseKeyStroke(token);
      if (!key) {
        error = UnknownKeyName(token);
        return false;
      }
      event.kind = InputEvent::Kind::kKey;
      event.key = *key;
    }
    events.push_back(event);
  }
  return true;
}

}  // namespace host
