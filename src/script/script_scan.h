// Scanning a script text: finding the next line end outside quotes, raw line ends, labels and
// line numbers. The functions work on the bytes of a loaded script (text start at index 0,
// ended by a NUL); positions are indices into those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kesto {

using ScriptBytes = std::span<const uint8_t>;

// From `position`: a backslash makes the next character ordinary (it can still be the one
// sought, but never opens or closes quotes), a double quote opens or closes a quoted part, and
// outside quotes `wanted` is found. Gives the position just after it, or the position of the
// terminating NUL when the text ends first.
size_t FindNext(ScriptBytes text, uint8_t wanted, size_t position);

// As FindNext, for whichever comes first outside quotes: a carriage return or a line feed.
size_t FindNextLineEnd(ScriptBytes text, size_t position);

// The position after the next line feed, or of the terminating NUL; quotes do not count.
size_t NextRawLine(ScriptBytes text, size_t position);

// Lines before the one holding `position`: how often NextRawLine can step from the start of
// the text and land before it.
uint16_t LineCounterAt(ScriptBytes text, size_t position);

// Compares the label starting at `label` (ended by its ":") with another label (ended the
// same way) or with a NUL-ended word; ":" sorts below every other byte. <0, 0 or >0.
int CompareLabels(ScriptBytes text, size_t label, size_t other);
int CompareLabelWithWord(ScriptBytes text, size_t label, std::string_view word);

struct LabelScan {
  enum class Outcome { kOk, kFull, kDuplicate };
  Outcome outcome = Outcome::kOk;
  std::vector<uint16_t> offsets;  // label starts, sorted by name (kOk and kDuplicate)
  size_t duplicate = 0;           // kDuplicate: start of one of the two equal labels
};

// Finds the labels of a text, lower-casing their names in place, and sorts them. At most
// `capacity` labels fit; one more gives kFull. `text` must end with its NUL.
LabelScan ScanLabels(std::span<uint8_t> text, size_t capacity);

// Binary search of a sorted label index for a word; gives the label's index or -1. The
// search keeps a step a (from the count down by halves) and moves the probe up by (a + 1) / 2
// when the word sorts after the label probed last (always in the first round), else down;
// it gives up after a probe made with a <= 1. `offset_at(i)` gives entry i of the index.
template <typename OffsetAt>
int SearchLabels(ScriptBytes text, int count, const OffsetAt& offset_at, std::string_view word) {
  if (count <= 0) return -1;
  int a = count;
  int at = 0;
  bool up = true;
  for (;;) {
    const int s = (a + 1) / 2;
    at = up ? at + s : at - s;
    at = at < 0 ? 0 : (at > count - 1 ? count - 1 : at);
    const int order = CompareLabelWithWord(text, offset_at(at), word);
    if (order == 0) return at;
    if (a <= 1) return -1;
    up = order < 0;  // the word sorts after the label probed
    a = s;
  }
}
inline int SearchLabels(ScriptBytes text, std::span<const uint16_t> index, std::string_view word) {
  return SearchLabels(
      text, static_cast<int>(index.size()), [&](int i) { return index[i]; }, word);
}

}  // namespace kesto
