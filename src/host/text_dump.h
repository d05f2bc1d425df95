// The text screen as UTF-8: code page 437 characters mapped to Unicode, one line per row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The Unicode code point the display shows for a code page 437 character (the control
// codes are the glyphs the display draws for them; 00h is a blank).
char32_t Cp437ToUnicode(uint8_t c);

// Rows of code page 437 bytes to UTF-8 text: each row one line ending in "\n", trailing
// blanks (00h, 20h, FFh) trimmed.
std::string TextScreenToUtf8(const std::vector<std::string>& rows_cp437);

// The last `most` rows that hold more than blanks, as UTF-8 without the blanks around them.
std::vector<std::string> LastNonEmptyLines(const std::vector<std::string>& rows_cp437, size_t most);

}  // namespace host
