// Scripted input: the text of --keys and --keys-file, read into timed input events.
// Tokens are separated by blanks or commas; "@SECONDS" sets the virtual time of the tokens
// that follow; "move:X,Y", "press:N" and "release:N" are mouse events; every other token is
// a key name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_stroke.h"

namespace host {

struct InputEvent {
  enum class Kind { kKey, kMouseMove, kMousePress, kMouseRelease };
  Kind kind = Kind::kKey;
  uint64_t at_ticks = 0;  // clock time from which the event may be delivered
  KeyStroke key;          // kKey
  int x = 0, y = 0;       // kMouseMove, in display pixels
  int button = 0;         // kMousePress/kMouseRelease: 1 left, 2 right, 3 middle
  bool operator==(const InputEvent&) const = default;
};

// Appends the events of `text` to `events`. `time_ticks` is the time of tokens before the
// first "@" and is left at the last time set, so several scripts continue one another.
// Returns false with `error` naming the bad token.
bool ParseInputScript(std::string_view text, uint64_t& time_ticks, std::vector<InputEvent>& events,
                      std::string& error);

}  // namespace host
