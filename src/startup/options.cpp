// Option words: name by binary search, then the value after ":" for the options that take one.
#include "startup/options.h"

#include "expr/find_keyword.h"

namespace kesto {
namespace {

constexpr bool Sorted() {
  for (size_t i = 2; i < kOptionNames.size(); ++i) {
    if (!(kOptionNames[i - 1] < kOptionNames[i])) return false;
  }
  return true;
}
static_assert(Sorted(), "option names must be in byte order for the binary search");

bool TakesValue(Option o) {
  switch (o) {
    case Option::kDiskmax:
    case Option::kDm:
    case Option::kEm:
    case Option::kEmsmax:
    case Option::kV:
    case Option::kXm:
    case Option::kXmsmax:
      return true;
    default:
      return false;
  }
}

}  // namespace

ParsedOption ParseOption(std::string_view text) {
  size_t length = 0;
  while (length < text.size() && text[length] >= 'a' && text[length] <= 'z') ++length;
  ParsedOption parsed;
  parsed.option = static_cast<Option>(FindKeyword(text.substr(0, length), kOptionNames));
  if (parsed.option == Option::kNone) return parsed;
  parsed.takes_value = TakesValue(parsed.option);
  if (parsed.takes_value) {
    // The value is read from the character after the separator, whatever the separator was.
    parsed.bad_separator = length >= text.size() || text[length] != ':';
    parsed.value = length + 1 <= text.size() ? text.substr(length + 1) : std::string_view{};
  }
  return parsed;
}

}  // namespace kesto
