// The text screen as UTF-8, one line per row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Rows of code page 437 bytes to UTF-8 text: each row one line ending in "\n", trailing
// blanks (00h, 20h, FFh) trimmed.
std::string TextScreenToUtf8(const std::vector<std::string>& rows_cp437);

// The last `most` rows that hold more than blanks, as UTF-8 without the blanks around them.
std::vector<std::string> LastNonEmptyLines(const std::vector<std::string>& rows_cp437, size_t most);

}  // namespace host
