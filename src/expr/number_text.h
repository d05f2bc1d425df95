// Numbers as the script language writes them: the text-to-number reader every command and
// operator uses, and the decimal form numbers take when they become text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// Reads a number from the start of a text: "0x" hexadecimal, or decimal after skipped letters
// (so "x10" is 10, "12abc" 12, "abc" 0). Overflow wraps at 32 bits. Stops at a NUL.
int32_t TextToNumber(std::string_view text);

// Decimal digits with a leading "-" for negative numbers; 0 gives "0".
std::string NumberToText(int32_t number);

}  // namespace kesto
