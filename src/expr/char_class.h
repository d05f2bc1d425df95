// Character classes of the expression language: what ends a word and what may form a name.
#pragma once

#include <cstdint>

namespace kesto {

// NUL, tab, LF, CR, space, "," and ";" end a word; outside quotes the evaluator reads them
// as ")".
constexpr bool IsEndOfWord(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

// Letters, digits, backslash, ":", "_", "." and the double quote; "-" too while a data item is
// read. Bytes above 127 never are.
constexpr bool IsNameChar(uint8_t c, bool dash_is_name = false) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\\' ||
         c == ':' || c == '_' || c == '.' || c == '"' || (dash_is_name && c == '-');
}

constexpr bool IsAsciiLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAsciiDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
constexpr uint8_t LowerAscii(uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

}  // namespace kesto
