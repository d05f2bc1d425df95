// Edit distance and the choice of close names.
#include "host/name_suggest.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace host {
namespace {

// Ranks candidate words by their distance from a mistyped one and words the survivors as a list.
// CloseNames runs EditDistance on each candidate, keeps those near enough or sharing a beginning,
// and sorts them; JoinAlternatives can then turn the names into text. Both tests fold case through
// Lower, byte by byte.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  // Rows of the optimal-string-alignment table: two back, one back and the current one.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  // Turning an empty a into the first j characters of b takes j insertions.
  std::iota(previous.begin(), previous.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      // Swapped neighbours count as one edit: "pgpu" to "pgup" costs 1, not two substitutions.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the three buffers; row is left with stale values, which the next pass overwrites
    // from column 0.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[b.size()];
}

std::vector<std::string> CloseNames(std::string_view word,
                                    std::span<const std::string_view> candidates) {
  // Nine letters allow 3 edits, six allow 2; a two-letter word would get 0 and is raised to 1.
  const size_t limit = std::clamp<size_t>(word.size() / 3, 1, 3);
  std::vector<std::pair<size_t, std::string_view>> close;
  for (std::string_view c : candidates) {
    // An empty string begins every word, so it would pass the prefix test against anything.
    if (word.empty() || c.empty()) continue;
    size_t distance = EditDistance(word, c);
    bool prefix = StartsWithIgnoreCase(c, word) || StartsWithIgnoreCase(word, c);
    if (distance <= limit || prefix) close.emplace_back(distance, c);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (const auto& [distance, name] : close) names.emplace_back(name);
  return names;
}

std::string JoinAlternatives(std::span<const std::string> names, std::string_view prefix) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += prefix;
    text += names[i];
  }
  return text;
}

}  // namespace host
