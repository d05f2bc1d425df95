// The number reader and writer of the script language.
#include "expr/number_text.h"

namespace kesto {
namespace {

bool IsLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// Digit value of a letter or digit in the hexadecimal form: 0-9, then a/A = 10 up to z/Z = 35.
int DigitValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

int32_t TextToNumber(std::string_view text) {
  size_t i = 0;
  auto at = [&](size_t k) -> uint8_t {
    return k < text.size() ? static_cast<uint8_t>(text[k]) : uint8_t{0};
  };
  uint32_t result = 0;
  if (at(0) == '0' && (at(1) == 'x' || at(1) == 'X')) {
    // Every letter counts as a digit here, even those past f: the bits are ORed in as they are.
    for (i = 2; at(i) != 0 && (IsLetter(at(i)) || IsDigit(at(i))); ++i) {
      result = (result << 4) | static_cast<uint32_t>(DigitValue(at(i)));
    }
    return static_cast<int32_t>(result);
  }
  if (at(0) == '0') i = 1;
  while (IsLetter(at(i))) ++i;
  if (at(i) > 'z') ++i;
  if (at(i) == '+') ++i;
  bool negative = false;
  if (at(i) == '-') {
    negative = true;
    ++i;
  }
  for (; IsDigit(at(i)); ++i) result = result * 10 + static_cast<uint32_t>(at(i) - '0');
  if (negative) result = 0u - result;
  return static_cast<int32_t>(result);
}

std::string NumberToText(int32_t number) {
  uint32_t magnitude =
      number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text;
  if (number < 0) text.push_back('-');
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

}  // namespace kesto
