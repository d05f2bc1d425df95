// The UTF-8 text dump of a text screen.
#include "host/text_dump.h"

#include <cstdint>

#include "pc/code_page_437.h"

namespace host {
namespace {

// Converts screen rows from code page 437 to UTF-8, trimming blanks on the raw bytes before
// conversion.
bool IsBlank(uint8_t c) {
  return c == 0x00 || c == 0x20 || c == 0xFF;
}

}  // namespace

std::string TextScreenToUtf8(const std::vector<std::string>& rows_cp437) {
  std::string out;
  for (const std::string& row : rows_cp437) {
    // An all-blank row ends at 0 but still adds its newline, so output lines match screen rows.
    size_t end = row.size();
    while (end > 0 && IsBlank(uint8_t(row[end - 1]))) --end;
    for (size_t i = 0; i < end; ++i) pc::AppendUtf8(out, pc::Cp437ToUnicode(uint8_t(row[i])));
    out += '\n';
  }
  return out;
}

std::vector<std::string> LastNonEmptyLines(const std::vector<std::string>& rows_cp437,
                                           size_t most) {
  std::vector<std::string> lines;
  // Walks up from the bottom, skipping blank rows, and inserts each line at the front so the
  // result reads top to bottom.
  for (auto row = rows_cp437.rbegin(); row != rows_cp437.rend() && lines.size() < most; ++row) {
    size_t begin = 0, end = row->size();
    while (end > 0 && IsBlank(uint8_t((*row)[end - 1]))) --end;
    while (begin < end && IsBlank(uint8_t((*row)[begin]))) ++begin;
    if (begin == end) continue;
    std::string line;
    for (size_t i = begin; i < end; ++i)
      pc::AppendUtf8(line, pc::Cp437ToUnicode(uint8_t((*row)[i])));
    lines.insert(lines.begin(), std::move(line));
  }
  return lines;
}

}  // namespace host
