// The text functions: cutting (left, right, mid keep their block and shrink it), searching
// (instr, rinstr), padding (dec, pad), case, characters and codes, hex and string.
#include <algorithm>
#include <string>

#include "expr/function_table.h"
#include "expr/functions.h"
#include "expr/number_text.h"
#include "expr/values.h"
#include "memory/data_segment.h"

namespace kesto {
namespace {

// A count the script gives: negative counts are no characters.
size_t Count(int32_t n) {
  return n < 0 ? 0 : static_cast<size_t>(n);
}

// Fills on the left and does not cut: "7" to width 3 with '0' gives "007", while a text already
// that wide, or a negative width, comes back unchanged.
std::string Padded(const std::string& text, int32_t width, char fill) {
  const size_t w = Count(width);
  if (w <= text.size()) return text;
  return std::string(w - text.size(), fill) + text;
}

}  // namespace

bool Functions::ApplyText(uint16_t code, std::span<const uint16_t> slots) {
  std::string text;
  switch (code) {
    case kFnLeft:
    case kFnRight:
    case kFnMid: {
      if (!Text(slots[0], text)) return false;
      const size_t length = text.size();
      if (code == kFnLeft) return ShrinkText(slots, 0, std::min(Count(Number(slots[1])), length));
      if (code == kFnRight) {
        // The count is clamped first, so length - n cannot go below 0. For "hello" and 2 the cut
        // starts at 3 and leaves "lo".
        const size_t n = std::min(Count(Number(slots[1])), length);
        return ShrinkText(slots, length - n, n);
      }
      // The start is 1-based: "hello", 2, 3 gives s = 1 and n = 3, so "ell". A start of 0 acts
      // like 1, and one past the end gives s = length and n = 0, an empty text.
      const size_t s = std::min(Count(Number(slots[1]) - 1), length);
      const size_t n = std::min(Count(Number(slots[2])), length - s);
      return ShrinkText(slots, s, n);
    }
    case kFnLen:
      if (!Text(slots[0], text)) return false;
      // A Short holds lengths up to 32,767; a longer text (the near segment allows one) gets
      // a Long, so its length never comes out negative.
      if (text.size() > 0x7FFF) return LongResult(slots, static_cast<int32_t>(text.size()));
      return ShortResult(slots, static_cast<int32_t>(text.size()));
    case kFnAsc:
      if (!Text(slots[0], text)) return false;
      // The cast through uint8_t keeps codes from 128 up positive; an empty text gives 0.
      return ShortResult(slots, text.empty() ? 0 : static_cast<uint8_t>(text[0]));
    case kFnChr: {
      const char c = static_cast<char>(Number(slots[0]) & 0xFF);
      // Texts end at a NUL, so code 0 yields the empty text.
      return TextResult(slots, c == 0 ? std::string() : std::string(1, c));
    }
    case kFnLower:
    case kFnUpper: {
      if (!Text(slots[0], text)) return false;
      for (char& c : text) {
        // Just the ASCII letters change; codes from 128 up stay as they are.
        if (code == kFnLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (code == kFnUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      // Changing case keeps the length, so the text goes back into its own block and the slot
      // needs no new value.
      values_.ds().WriteString(values_.Get(slots[0]), text, false);
      return true;
    }
    case kFnDec:
      return TextResult(slots, Padded(NumberToText(Number(slots[0])), Number(slots[1]), '0'));
    case kFnPad:
      if (!Text(slots[0], text)) return false;
      return TextResult(slots, Padded(text, Number(slots[1]), ' '));
    case kFnHex: {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      const uint32_t n = static_cast<uint32_t>(Number(slots[0]));
      std::string hex = "0x";
      // All eight digits are written, leading zeros included: 255 gives "0x000000FF" and -1 gives
      // "0xFFFFFFFF".
      for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(kDigits[(n >> shift) & 0xF]);
      return TextResult(slots, hex);
    }
    case kFnString: {
      const size_t n = Count(Number(slots[0]));
      if (!Text(slots[1], text)) return false;
      // So many characters and their NUL do not fit in a 64 KB segment. Passing 0 to Result
      // releases the arguments and sets error 21, before a huge string is built.
      if (n >= 0xFFFF) return Result(slots, 0);
      return TextResult(slots, std::string(n, text.empty() ? '\0' : text[0]));
    }
    case kFnInstr:
    case kFnInstr3:
      return Search(slots, false);
    case kFnRinstr:
    case kFnRinstr3:
      return Search(slots, true);
    default:
      return false;
  }
}

bool Functions::Search(std::span<const uint16_t> slots, bool backwards) {
  std::string text;
  std::string pattern;
  if (!Text(slots[0], text) || !Text(slots[1], pattern)) return false;
  const bool has_start = slots.size() == 3;
  const int32_t start = has_start ? Number(slots[2]) : 0;
  size_t position = 0;  // 1-based, 0 for none
  // The pattern is searched whole, whatever its length; an empty one is found nowhere.
  if (!pattern.empty() && pattern.size() <= text.size()) {
    if (!backwards) {
      // Forwards, the start is the first place a match may begin: "an" in "banana" from 3 gives s
      // = 2, a hit at index 3 and the result 4. A start of 0 or less searches from the first
      // character.
      size_t s = has_start ? Count(start - 1) : 0;
      s = std::min(s, text.size());
      const size_t found = text.find(pattern, s);
      if (found != std::string::npos) position = found + 1;
    } else {
      // Backwards, the start is the last place a match may begin: "an" in "banana" from 3 is found
      // at index 1, result 2. A start of 0 or less finds nothing. The 64-bit subtraction cannot
      // overflow, even for the lowest int32_t.
      const int64_t s = has_start ? int64_t{start} - 1 : 32767;
      if (s >= 0) {
        const size_t from = std::min(static_cast<size_t>(s), text.size());
        const size_t found = text.rfind(pattern, from);
        if (found != std::string::npos) position = found + 1;
      }
    }
  }
  return ShortResult(slots, static_cast<int32_t>(position));
}

}  // namespace kesto
