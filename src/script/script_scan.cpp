// Line, quote and label scanning over a loaded script text.
#include "script/script_scan.h"

#include <algorithm>

namespace kesto {
namespace {

constexpr uint8_t kQuote = '"';
constexpr uint8_t kBackslash = '\\';

// Characters that end a label name when walking back from its ":".
bool EndsLabelName(uint8_t c) {
  return c == ' ' || c == '\t' || c < 0x20 || c == ',' || c == ';';
}

// FindNext for any byte `is_wanted` accepts.
template <typename IsWanted>
size_t FindNextOf(ScriptBytes text, const IsWanted& is_wanted, size_t position) {
  bool quoted = false;
  for (;;) {
    const uint8_t c = text[position];
    if (c == 0) return position;
    ++position;
    if (c == kBackslash) {
      const uint8_t next = text[position];
      if (next == 0) return position;
      ++position;
      if (is_wanted(next) && !quoted) return position;
    } else if (c == kQuote) {
      quoted = !quoted;
    } else if (is_wanted(c) && !quoted) {
      return position;
    }
  }
}

}  // namespace

size_t FindNext(ScriptBytes text, uint8_t wanted, size_t position) {
  return FindNextOf(
      text, [wanted](uint8_t c) { return c == wanted; }, position);
}

size_t FindNextLineEnd(ScriptBytes text, size_t position) {
  return FindNextOf(
      text, [](uint8_t c) { return c == '\r' || c == '\n'; }, position);
}

size_t NextRawLine(ScriptBytes text, size_t position) {
  for (;;) {
    const uint8_t c = text[position];
    if (c == 0) return position;
    ++position;
    if (c == '\n') return position;
  }
}

uint16_t LineCounterAt(ScriptBytes text, size_t position) {
  uint16_t lines = 0;
  size_t p = 0;
  for (;;) {
    const size_t next = NextRawLine(text, p);
    if (next == p || next >= position) return lines;
    ++lines;
    p = next;
  }
}

int CompareLabels(ScriptBytes text, size_t label, size_t other) {
  for (;; ++label, ++other) {
    const uint8_t a = text[label], b = text[other];
    if (a == ':' && b == ':') return 0;
    if (a == ':') return -1;
    if (b == ':') return 1;
    if (a != b) return a < b ? -1 : 1;
  }
}

int CompareLabelWithWord(ScriptBytes text, size_t label, std::string_view word) {
  for (size_t i = 0;; ++i, ++label) {
    const uint8_t a = text[label];
    const bool word_ended = i >= word.size() || word[i] == '\0';
    if (a == ':') return word_ended ? 0 : -1;
    if (word_ended) return 1;
    const uint8_t b = static_cast<uint8_t>(word[i]);
    if (a != b) return a < b ? -1 : 1;
  }
}

LabelScan ScanLabels(std::span<uint8_t> text, size_t capacity) {
  LabelScan scan;
  const ScriptBytes bytes(text.data(), text.size());
  size_t p = 0;
  for (;;) {
    // a: the next ":" outside quotes; one that ends the text makes no label
    const size_t after = FindNext(bytes, ':', p);
    if (text[after] == 0) break;
    const size_t colon = after - 1;
    // b: back over the name, then over blanks, to the start of the text or a line end
    size_t start = colon;
    while (start > 0 && !EndsLabelName(text[start - 1])) --start;
    size_t before = start;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    const bool accepted = before == 0 || text[before - 1] == '\r' || text[before - 1] == '\n';
    // c: keep it, names lower-cased
    if (accepted) {
      if (scan.offsets.size() >= capacity) {
        scan.offsets.clear();
        scan.outcome = LabelScan::Outcome::kFull;
        return scan;
      }
      for (size_t i = start; i < colon; ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<uint8_t>(text[i] + 32);
      }
      scan.offsets.push_back(static_cast<uint16_t>(start));
    }
    // d: resume on the next line: after a carriage return and the character following it
    // (normally its line feed), or after a line feed that came without one
    const size_t end = FindNextLineEnd(bytes, after);
    if (text[end] == 0) break;
    p = text[end - 1] == '\r' ? end + 1 : end;
  }
  std::stable_sort(scan.offsets.begin(), scan.offsets.end(),
                   [&](uint16_t a, uint16_t b) { return CompareLabels(bytes, a, b) < 0; });
  for (size_t i = 1; i < scan.offsets.size(); ++i) {
    if (CompareLabels(bytes, scan.offsets[i - 1], scan.offsets[i]) == 0) {
      // Of the two, the one later in the text: its line is the one that repeats a name.
      scan.duplicate = std::max(scan.offsets[i - 1], scan.offsets[i]);
      scan.outcome = LabelScan::Outcome::kDuplicate;
      break;
    }
  }
  return scan;
}

}  // namespace kesto
