// The one binary search over the interpreter's sorted name tables: commands, set keywords,
// function names, system variables and object members.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kesto {

// Finds `word` in `table`, whose entry 0 is an unused dummy and whose entries 1 to
// table.size() - 1 are sorted by byte value. Gives the entry's index, or 0 when the word is not
// in the table. The comparison is exact and byte-wise.
uint16_t FindKeyword(std::string_view word, std::span<const std::string_view> table);

}  // namespace kesto
