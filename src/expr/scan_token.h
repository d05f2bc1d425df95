// Reading one token of a word: a double-quoted text (case kept, escapes resolved) or a run of
// name characters (lowered). The evaluator calls it where an operand is expected; the data
// reader of "@" calls it on data lines, where "-" counts as a name character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kesto {

class DataSegment;

// Scans the token at `cursor` (a near offset into the text) and moves the cursor past it.
// Gives nothing, and leaves the cursor, when the character there cannot start a token.
std::optional<std::string> ScanToken(const DataSegment& ds, uint16_t& cursor,
                                     bool dash_is_name = false);

}  // namespace kesto
