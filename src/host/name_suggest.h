// "Did you mean" for words the host does not know: option names, key names, debug channels.
// Closeness is the edit distance (insertions, deletions, substitutions, swaps of neighbours).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Edits that turn `a` into `b`, letters compared without case.
size_t EditDistance(std::string_view a, std::string_view b);

// The candidates close to `word`, closest first (ties in candidate order): within a third of
// the word's length in edits (at least one, at most three), or a candidate that begins with
// the word or is the beginning of it.
std::vector<std::string> CloseNames(std::string_view word,
                                    std::span<const std::string_view> candidates);

// "a, b or c"; empty for no names.
std::string JoinAlternatives(std::span<const std::string> names, std::string_view prefix = "");

}  // namespace host
