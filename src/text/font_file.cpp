// Reading the three font file layouts into the cell form. Every read is checked against the
// file's size first, so a file cut short or with sizes past its end is simply not a font.
#include "text/font_file.h"

#include <algorithm>

namespace kesto {
namespace {

class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> file) : file_(file) {}
  size_t size() const { return file_.size(); }
  bool Has(size_t at, size_t count) const {
    return at <= file_.size() && count <= file_.size() - at;
  }
  uint8_t U8(size_t at) const { return file_[at]; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(file_[at] | (file_[at + 1] << 8)); }
  std::span<const uint8_t> Span(size_t at, size_t count) const { return file_.subspan(at, count); }

 private:
  std::span<const uint8_t> file_;
};

// Layout 1: length, count, first, width, height, bytes per character (0: a 16-bit one
// follows), then the glyphs.
std::optional<FontData> ReadHeaderLayout(const Bytes& f) {
  if (!f.Has(0, 7)) return std::nullopt;
  const uint16_t total = f.U16(0);
  const uint16_t count = f.U8(2) == 0 ? 256 : f.U8(2);
  const uint8_t first = f.U8(3), width = f.U8(4), height = f.U8(5);
  uint16_t bytes = f.U8(6);
  size_t header = 7;
  if (bytes == 0) {
    if (!f.Has(0, 9)) return std::nullopt;
    bytes = f.U16(7);
    header = 9;
  }
  if (width <= 1 || height <= 1) return std::nullopt;
  if (uint32_t{static_cast<uint16_t>(RowBytes(width) & 0x3F)} * height != bytes)
    return std::nullopt;
  const uint32_t glyph_bytes = uint32_t{count} * bytes;
  if (total < header || glyph_bytes != total - header) return std::nullopt;
  // the glyphs the header promises must be in the file
  if (!f.Has(header, glyph_bytes)) return std::nullopt;
  FontData font;
  font.layout = 1;
  font.count = count;
  font.first = first;
  font.width = width;
  font.height = height;
  font.bytes_per_char = bytes;
  const auto glyphs = f.Span(header, glyph_bytes);
  font.glyphs.assign(glyphs.begin(), glyphs.end());
  font.max_width = width;
  return font;
}

// Layout 2: 160 + width, height, 256 widths (0 = absent), then one glyph per code from 0.
std::optional<FontData> ReadWidthLayout(const Bytes& f) {
  if (!f.Has(0, 258)) return std::nullopt;
  const int width = f.U8(0) - 160;
  const uint8_t height = f.U8(1);
  if (width < 4 || width > 95 || height < 4 || height > 127) return std::nullopt;
  int first = -1, last = -1, present = 0, widest = 0;
  bool varies = false;
  for (int c = 0; c < 256; ++c) {
    const uint8_t w = f.U8(2 + c);
    if (w == 0) continue;
    // a glyph wider than its cell would be drawn from the next glyph's bytes
    if (w > width) return std::nullopt;
    if (first < 0) first = c;
    last = c;
    ++present;
    widest = std::max<int>(widest, w);
    if (w != width) varies = true;
  }
  // the present characters form one run of codes
  if (present == 0 || last - first + 1 != present) return std::nullopt;
  FontData font;
  font.layout = 2;
  font.first = static_cast<uint8_t>(first);
  font.count = static_cast<uint16_t>(present);
  font.width = static_cast<uint8_t>(width);
  font.height = height;
  font.bytes_per_char = static_cast<uint16_t>(RowBytes(font.width) * height);
  const size_t start = 258 + size_t{font.bytes_per_char} * static_cast<size_t>(first);
  const size_t size = size_t{font.bytes_per_char} * font.count;
  if (!f.Has(start, size)) return std::nullopt;
  const auto glyphs = f.Span(start, size);
  font.glyphs.assign(glyphs.begin(), glyphs.end());
  font.max_width = static_cast<uint16_t>(widest);
  if (varies) {
    std::array<uint8_t, 512> table{};
    for (int c = first; c <= last; ++c) table[256 + c] = f.U8(2 + c);
    font.width_table = table;
  }
  return font;
}

constexpr uint8_t kKindWhole = 0xBA;    // whole glyphs at byte positions
constexpr uint8_t kKindTrimmed = 0xDC;  // trimmed glyphs at 16-byte positions
constexpr size_t kPositions = 59 + 2;   // the position table follows the header and 2 bytes

// Layout 3: a 59-byte header, a table of glyph positions and (kind 0xDC) tables of widths
// and of each glyph's stored rows.
std::optional<FontData> ReadPositionLayout(const Bytes& f) {
  if (!f.Has(0, kPositions)) return std::nullopt;
  const uint8_t kind = f.U8(14);
  const uint8_t stored = f.U8(16);
  const uint8_t from = f.U8(17);
  const bool has_widths = f.U8(18) != 0;
  const uint8_t width = f.U8(19), height = f.U8(20);
  if (kind != kKindWhole && kind != kKindTrimmed) return std::nullopt;
  if (stored < 10 || width < 4 || width > 96 || height < 4 || height > 96) return std::nullopt;
  // a blank cell for code 32 goes in front when the font begins at 33
  const bool blank_first = from == 1;
  FontData font;
  font.layout = 3;
  font.first = static_cast<uint8_t>(blank_first ? 32 : 32 + from);
  font.count = static_cast<uint16_t>(stored + (blank_first ? 1 : 0));
  if (32 + from + stored > 256) return std::nullopt;  // codes past 255
  font.width = width;
  font.height = height;
  const uint16_t row_bytes = RowBytes(width);
  font.bytes_per_char = static_cast<uint16_t>(row_bytes * height);
  const size_t cell = font.bytes_per_char;
  font.glyphs.assign(cell * font.count, 0);
  const size_t base_cell = blank_first ? 1 : 0;
  std::array<uint8_t, 512> table{};
  auto set_width = [&](size_t index, uint8_t w) -> bool {
    if (w > width) return false;
    const size_t code = font.first + base_cell + index;
    if (code < 256) table[256 + code] = w;
    return true;
  };
  if (kind == kKindWhole) {
    if (stored > 94 || !f.Has(kPositions, 94 * 2)) return std::nullopt;
    for (size_t i = 0; i < stored; ++i) {
      const uint16_t at = f.U16(kPositions + 2 * i);
      if (!f.Has(at, cell)) return std::nullopt;
      const auto glyph = f.Span(at, cell);
      std::copy(glyph.begin(), glyph.end(), font.glyphs.begin() + (base_cell + i) * cell);
    }
    if (has_widths) {
      const size_t at = kPositions + 94 * 2 + 1;
      if (!f.Has(at, 94)) return std::nullopt;
      for (size_t i = 0; i < stored; ++i) {
        if (!set_width(i, f.U8(at + i))) return std::nullopt;
      }
      font.width_table = table;
    }
  } else {
    const size_t n = stored;
    const size_t widths = kPositions + 2 * n + 2;
    const size_t lengths = widths + 2 * n + 4 + 2 * n;
    const size_t counts = lengths + 2 * n + 2;
    const size_t rows = counts + 2 * n + 2;
    const size_t data = rows + 2 * n;
    if (!f.Has(0, data)) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
      if (!set_width(i, static_cast<uint8_t>(f.U16(widths + 2 * i)))) return std::nullopt;
      const uint16_t length = f.U16(lengths + 2 * i);
      const uint16_t count = f.U16(counts + 2 * i);
      const uint16_t first_row = f.U16(rows + 2 * i);
      // a stored row wider than the cell's, or rows past the cell's bottom, is no font
      if (length > row_bytes || uint32_t{first_row} + count > height) return std::nullopt;
      const size_t at = data + static_cast<uint16_t>(16 * f.U16(kPositions + 2 * i));
      if (!f.Has(at, size_t{length} * count)) return std::nullopt;
      uint8_t* glyph = font.glyphs.data() + (base_cell + i) * cell;
      for (uint16_t k = 0; k < count; ++k) {
        const auto row = f.Span(at + size_t{k} * length, length);
        std::copy(row.begin(), row.end(), glyph + (size_t{first_row} + k) * row_bytes);
      }
    }
    font.width_table = table;
  }
  font.max_width = font.width_table ? WidestCharacter(*font.width_table) : width;
  return font;
}

}  // namespace

std::optional<FontData> ParseFontFile(std::span<const uint8_t> file) {
  const Bytes f(file);
  if (std::optional<FontData> font = ReadHeaderLayout(f)) return font;
  if (std::optional<FontData> font = ReadWidthLayout(f)) return font;
  return ReadPositionLayout(f);
}

std::array<uint8_t, 512> InkWidthTable(const FontData& font) {
  std::array<uint8_t, 512> table{};
  const uint16_t row_bytes = RowBytes(font.width);
  for (uint16_t i = 0; i < font.count; ++i) {
    const uint32_t code = uint32_t{font.first} + i;
    if (code > 255) break;
    int lo = -1, hi = -1;
    const uint8_t* glyph = font.glyphs.data() + size_t{i} * font.bytes_per_char;
    for (int column = 0; column < font.width; ++column) {
      for (int row = 0; row < font.height; ++row) {
        if (glyph[row * row_bytes + column / 8] & (0x80 >> (column % 8))) {
          if (lo < 0) lo = column;
          hi = column;
          break;
        }
      }
    }
    if (lo >= 0) {
      table[code] = static_cast<uint8_t>(lo);
      table[256 + code] = static_cast<uint8_t>(hi + 1);
    }
  }
  return table;
}

uint16_t WidestCharacter(const std::array<uint8_t, 512>& table) {
  int widest = 0;
  for (int c = 0; c < 256; ++c) widest = std::max(widest, table[256 + c] - table[c]);
  return static_cast<uint16_t>(widest);
}

}  // namespace kesto
