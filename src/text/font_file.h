// Font files: the three layouts a font file may have (a header with glyphs, a width table
// with glyphs, a 59-byte header with positioned or trimmed glyphs), recognised by content and
// read into one cell form. Pure: it takes the file's bytes and never reads past them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kesto {

// A font in the cell form: `count` glyphs from code `first`, each `height` rows of
// (width + 7) / 8 bytes, top row first, leftmost pixel in the most significant bit.
struct FontData {
  uint16_t count = 0;  // 1 to 256
  uint8_t first = 0;
  uint8_t width = 0;
  uint8_t height = 0;
  uint16_t bytes_per_char = 0;
  std::vector<uint8_t> glyphs;  // count * bytes_per_char bytes
  // Start and end column of each code (512 bytes), when the font carries widths.
  std::optional<std::array<uint8_t, 512>> width_table;
  uint16_t max_width = 0;
  uint8_t layout = 0;  // 1, 2 or 3, as recognised
};

// Bytes of one glyph row for a cell width.
constexpr uint16_t RowBytes(uint16_t width) {
  return static_cast<uint16_t>((width + 7) / 8);
}

// Recognises and reads a font file; nullopt when no layout fits or the file is cut short.
std::optional<FontData> ParseFontFile(std::span<const uint8_t> file);

// The automatic width table of a font without one: first and one past the last ink column
// of every glyph (0 and 0 for a blank one or a code outside the font).
std::array<uint8_t, 512> InkWidthTable(const FontData& font);
// The widest end - start of a width table.
uint16_t WidestCharacter(const std::array<uint8_t, 512>& table);

}  // namespace kesto
