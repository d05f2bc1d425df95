// Splitting the DOS command tail into the interpreter's command-line words.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kesto {

inline constexpr size_t kMaxCommandWords = 30;

struct CommandWords {
  std::vector<std::string> words;  // in order, lower-cased
  bool too_many = false;           // a 31st word was met (the words hold the first 30)
};

// Blanks and tabs separate words (as do NULs); letters A-Z become lower case, the names
// included. `tail` is the command tail's text, as long as its length byte says.
CommandWords SplitCommandLine(std::span<const uint8_t> tail);

}  // namespace kesto
