// Command-line splitting: every blank and tab becomes a word break, everything is lower-cased.
#include "startup/command_line.h"

namespace kesto {

CommandWords SplitCommandLine(std::span<const uint8_t> tail) {
  CommandWords result;
  std::string word;
  auto finish = [&] {
    if (word.empty()) return;
    if (result.words.size() == kMaxCommandWords) {
      result.too_many = true;
    } else {
      result.words.push_back(word);
    }
    word.clear();
  };
  for (uint8_t c : tail) {
    if (c == ' ' || c == '\t' || c == 0) {
      finish();
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    word.push_back(static_cast<char>(c));
  }
  finish();
  return result;
}

}  // namespace kesto
