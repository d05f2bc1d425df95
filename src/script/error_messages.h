// The messages of script errors 1-26 and load errors 129-136, and the layout of the on-screen
// status lines that show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// Script errors 1-26 and load errors 129-136 (code = 128 + number); empty for other codes.
std::string_view ScriptErrorMessage(int code);

// The status-line text of one row: centred in `width` columns, padded with blanks.
std::string CentredRow(std::string_view text, uint16_t width);

}  // namespace kesto
