// kltool tofont: a BDF or PCF bitmap font converted into one of the interpreter's three font
// file layouts, with the font's own advances (fixed) or with widths trimmed to each glyph's
// ink (proportional). The result is read back with the interpreter's own font reader before
// it is written, so a file that would not load is never made.
#include "tofont.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "bitmap_font.h"
#include "pc/code_page_437.h"
#include "text/font_file.h"

namespace kltool {
namespace {

// A font in the interpreter's cell form with each code's width.
struct CellFont {
  int width = 0, height = 0;
  int first = 0, last = 0;
  // Rows run from top to bottom, and the high bit of each byte is the leftmost pixel. Codes the
  // font lacks have an entry too, so `code - first` indexes both vectors.
  std::vector<std::vector<uint8_t>> cells;  // per code from `first`, RowBytes * height bytes
  std::vector<int> widths;                  // per code from `first`
  int RowBytes() const { return (width + 7) / 8; }
};

// Low byte first. Bits above the 16th are dropped, so callers check the range beforehand: 300
// becomes 0x2C 0x01.
void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// A Unicode font is keyed by code point, so the code goes through code page 437 first; any other
// font is looked up by the code itself. Null means the font has no such glyph.
const BitmapGlyph* GlyphFor(const BitmapFont& font, int code) {
  const uint32_t key =
      font.unicode ? uint32_t{pc::Cp437ToUnicode(static_cast<uint8_t>(code))} : uint32_t(code);
  auto it = font.glyphs.find(key);
  return it == font.glyphs.end() ? nullptr : &it->second;
}

// The ink columns of a glyph (lo > hi when it has none).
std::pair<int, int> InkColumns(const BitmapGlyph& g) {
  // Without ink these starting values come back unchanged, so `hi - lo + 1` is minus the glyph's
  // width and can't widen a cell.
  int lo = g.width, hi = -1;
  for (const auto& row : g.rows)
    for (int x = 0; x < g.width; ++x)
      if (row[static_cast<size_t>(x)]) lo = std::min(lo, x), hi = std::max(hi, x);
  return {lo, hi};
}

// Two passes over the codes: the cell width must be final before any cell is drawn, because it
// fixes the bytes per row.
bool MakeCells(const BitmapFont& font, const ToFontArgs& args, CellFont& out, std::string& error) {
  out.first = args.first;
  out.last = args.last;
  out.height = font.ascent + font.descent;
  // the cell width: the widest advance, or the widest ink when trimmed
  for (int c = args.first; c <= args.last; ++c) {
    const BitmapGlyph* g = GlyphFor(font, c);
    if (g == nullptr) continue;
    const auto [lo, hi] = InkColumns(*g);
    out.width = std::max(out.width, args.proportional ? hi - lo + 1 : g->advance);
  }
  // A trimmed font whose glyphs in the range are all blank ends here too, since blanks add no
  // width.
  if (out.width <= 0 || out.height <= 0) {
    error = "the font has no glyphs in the codes asked for";
    return false;
  }
  const int row_bytes = out.RowBytes();
  for (int c = args.first; c <= args.last; ++c) {
    std::vector<uint8_t> cell(static_cast<size_t>(row_bytes * out.height), 0);
    // a code the font lacks: a blank of the fixed advance, or of half the widest glyph
    int width = args.proportional ? std::max(1, out.width / 2) : out.width;
    if (const BitmapGlyph* g = GlyphFor(font, c)) {
      const auto [lo, hi] = InkColumns(*g);
      const bool blank = hi < lo;
      // The glyph column that lands on cell column 0. Trimmed glyphs start at their first ink;
      // otherwise the left bearing is kept, so with left 1 the glyph's column 0 goes to cell
      // column 1.
      const int shift = args.proportional && !blank ? lo : -g->left;
      // A glyph without ink, such as a space, has nothing to trim to and takes half its advance.
      width = args.proportional ? (blank ? std::max(1, g->advance / 2) : hi - lo + 1) : g->advance;
      for (int r = 0; r < static_cast<int>(g->rows.size()); ++r) {
        // Lines up the baselines: with a font ascent of 12 and a glyph ascent of 9, the glyph's
        // first row lands on cell row 3.
        const int y = font.ascent - g->ascent + r;
        if (y < 0 || y >= out.height) continue;
        for (int x = 0; x < g->width; ++x) {
          const int cx = x - shift;
          // Ink that falls outside the cell is cut off, which also keeps the write below inside
          // the buffer.
          if (!g->rows[static_cast<size_t>(r)][static_cast<size_t>(x)] || cx < 0 || cx >= out.width)
            continue;
          // Cell column 10 is bit 0x20 of the row's second byte.
          cell[static_cast<size_t>(y * row_bytes + cx / 8)] |=
              static_cast<uint8_t>(0x80 >> (cx % 8));
        }
      }
    }
    out.cells.push_back(cell);
    // The clamp needs an upper bound of at least 1, which the check after the first pass
    // guarantees.
    out.widths.push_back(std::clamp(width, 1, out.width));
  }
  return true;
}

// This layout has no width table: every glyph gets the cell width, and `f.widths` is not written.
std::string Layout1(const CellFont& f, std::string& error) {
  const uint32_t bytes = static_cast<uint32_t>(f.RowBytes() * f.height);
  const uint32_t count = static_cast<uint32_t>(f.last - f.first + 1);
  // A cell size above 255 doesn't fit the one-byte field; that byte is then 0 and a 16-bit size
  // follows. A 32 by 64 cell takes 256 bytes and so the 9-byte header.
  const uint32_t header = bytes > 255 ? 9 : 7;
  if (header + count * bytes > 0xFFFF || bytes > 0xFFFF || f.width < 2 || f.height < 2) {
    error = "too big for layout 1 (at most 65,535 bytes)";
    return {};
  }
  std::string s;
  Put16(s, header + count * bytes);
  // All 256 codes together are written as 0.
  s.push_back(static_cast<char>(count & 0xFF));
  s.push_back(static_cast<char>(f.first));
  s.push_back(static_cast<char>(f.width));
  s.push_back(static_cast<char>(f.height));
  s.push_back(static_cast<char>(header == 9 ? 0 : bytes));
  if (header == 9) Put16(s, bytes);
  for (const auto& cell : f.cells) s.append(cell.begin(), cell.end());
  return s;
}

std::string Layout2(const CellFont& f, std::string& error) {
  if (f.width < 4 || f.width > 95 || f.height < 4 || f.height > 127) {
    error = "layout 2 needs cells of 4 to 95 by 4 to 127 pixels";
    return {};
  }
  std::string s;
  // The width limit of 95 comes from here: 160 + 95 = 255, the largest value of a byte.
  s.push_back(static_cast<char>(160 + f.width));
  s.push_back(static_cast<char>(f.height));
  for (int c = 0; c < 256; ++c) {
    s.push_back(static_cast<char>(c >= f.first && c <= f.last ? f.widths[size_t(c - f.first)] : 0));
  }
  const std::vector<uint8_t> blank(static_cast<size_t>(f.RowBytes() * f.height), 0);
  // Cells are stored from code 0 so that a glyph's place follows from its code alone: 258 + code *
  // cell size. Codes 32 to 126 therefore cost 32 leading blank cells.
  for (int c = 0; c <= f.last; ++c) {
    const auto& cell = c >= f.first ? f.cells[size_t(c - f.first)] : blank;
    s.append(cell.begin(), cell.end());
  }
  return s;
}

std::string Layout3(const CellFont& f, bool whole, std::string& error) {
  const int stored = f.last - f.first + 1;
  // The count and `first - 32` each go into one byte, and the whole-glyph form has tables of
  // exactly 94 slots.
  if (f.width < 4 || f.width > 96 || f.height < 4 || f.height > 96 || f.first < 32 || stored < 10 ||
      stored > 255 || (whole && stored > 94)) {
    error = whole ? "layout 3 with whole glyphs needs 10 to 94 codes from 32 on, cells of 4 to 96"
                  : "layout 3 needs 10 to 255 codes from 32 on, cells of 4 to 96 pixels";
    return {};
  }
  const size_t cell = static_cast<size_t>(f.RowBytes() * f.height);
  std::string s(59, '\0');
  s[14] = static_cast<char>(whole ? 0xBA : 0xDC);
  s[16] = static_cast<char>(stored);
  s[17] = static_cast<char>(f.first - 32);
  s[18] = 1;  // widths of their own
  s[19] = static_cast<char>(f.width);
  s[20] = static_cast<char>(f.height);
  // A 16 by 24 cell gives 8, 2 and 3.
  s[22] = static_cast<char>(std::max(1, f.width / 2));  // blank, gap and line gap
  s[23] = static_cast<char>(f.width / 10 + 1);
  s[24] = static_cast<char>(f.height / 8);
  s += std::string(2, '\0');
  if (whole) {
    // Offset of the first glyph: 61 header bytes, 94 two-byte positions, a zero byte and 94
    // widths, 344 in all. Positions count from the start of the file, and unused slots hold 0.
    const size_t glyphs = 61 + 94 * 2 + 1 + 94;
    if (glyphs + cell * size_t(stored) > 0xFFFF) {
      error = "too big for layout 3 with whole glyphs (positions are 16-bit)";
      return {};
    }
    for (int i = 0; i < 94; ++i) Put16(s, i < stored ? uint32_t(glyphs + cell * size_t(i)) : 0);
    s.push_back('\0');
    for (int i = 0; i < 94; ++i)
      s.push_back(static_cast<char>(i < stored ? f.widths[size_t(i)] : 0));
    for (const auto& c : f.cells) s.append(c.begin(), c.end());
    return s;
  }
  // trimmed: each glyph keeps its rows from the first to the last with ink
  const int row_bytes = f.RowBytes();
  // The tables come before the glyph data in the file but are only known once each glyph is
  // trimmed, so they grow side by side and are joined at the end.
  std::string data, positions, tops, counts;
  for (const auto& c : f.cells) {
    int lo = -1, hi = -1;
    for (int r = 0; r < f.height; ++r)
      for (int b = 0; b < row_bytes; ++b)
        if (c[size_t(r * row_bytes + b)] != 0) {
          if (lo < 0) lo = r;
          hi = r;
        }
    if (lo < 0) lo = hi = -1;
    while (data.size() % 16 != 0) data.push_back('\0');
    // Positions count 16-byte units from the start of the glyph data, hence the padding before
    // each glyph. After a 20-byte glyph at 0, the next starts at byte 32, position 2.
    if (data.size() / 16 > 0xFFFF) {
      error = "too big for layout 3 (positions are 16-bit)";
      return {};
    }
    Put16(positions, uint32_t(data.size() / 16));
    Put16(tops, uint32_t(std::max(lo, 0)));
    // Ink in rows 3 to 10 gives top 3 and count 8. A blank glyph gets top 0, count 0 and no data.
    Put16(counts, uint32_t(hi - lo + (lo < 0 ? 0 : 1)));
    if (lo >= 0) data.append(c.begin() + lo * row_bytes, c.begin() + (hi + 1) * row_bytes);
  }
  // Each table has one 16-bit entry per stored code, in the same order as the cells. With 95 codes
  // the header and tables take 71 + 12 * 95 = 1211 bytes, and the data follows.
  s += positions;
  s += std::string(2, '\0');
  for (int w : f.widths) Put16(s, uint32_t(w));
  s += std::string(4 + 2 * size_t(stored), '\0');
  for (int i = 0; i < stored; ++i) Put16(s, uint32_t(row_bytes));
  s += std::string(2, '\0');
  s += counts;
  s += std::string(2, '\0');
  s += tops;
  return s + data;
}

}  // namespace

// The output file is opened only after the result has been read back, so a failed conversion
// leaves an existing file as it was.
int ToFont(const ToFontArgs& args, std::ostream& err) {
  std::ifstream in(args.in, std::ios::binary);
  if (!in) {
    err << "kltool: cannot read " << args.in.string() << "\n";
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::string error;
  const std::optional<BitmapFont> font = ReadBitmapFont(bytes, error);
  if (!font) {
    err << "kltool: " << args.in.string() << ": " << error << "\n";
    return 1;
  }
  // Must come before MakeCells, which narrows each code to a byte for the code page lookup.
  if (args.first < 0 || args.last > 255 || args.first > args.last) {
    err << "kltool: the codes run from 0 to 255, first before last\n";
    return 1;
  }
  CellFont cells;
  std::string file;
  // A layout other than 1, 2 or 3 leaves `file` empty with no error text, and the check below
  // reports it.
  if (MakeCells(*font, args, cells, error)) {
    if (args.layout == 1) file = Layout1(cells, error);
    if (args.layout == 2) file = Layout2(cells, error);
    if (args.layout == 3) file = Layout3(cells, args.whole, error);
  }
  const std::span<const uint8_t> made(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  const std::optional<kesto::FontData> check =
      file.empty() ? std::nullopt : kesto::ParseFontFile(made);
  // Comparing the layout as well catches a file that parses, but as one of the other layouts.
  if (!check || check->layout != args.layout) {
    err << "kltool: " << args.in.string() << ": "
        << (error.empty() ? "the result would not load as layout " + std::to_string(args.layout)
                          : error)
        << "\n";
    return 1;
  }
  std::ofstream out(args.out, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  // Also catches a failed open, since writing to an unopened stream sets its error state.
  if (!out) {
    err << "kltool: cannot write " << args.out.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kltool
