// Build tool: makes the ROM fonts of the virtual PC's video BIOS (8x8, 8x14 and 8x16 cells,
// code page 437) from freely licensed X11 bitmap fonts, and writes them as C++ arrays.
//   font_converter OUT.inc FONT8x8 FALLBACK8 FONT8x14 FONT8x16
// FONT8x8 is a Latin-1 font with 8x8 cells; the code page's other symbols come from FALLBACK8
// (a Unicode font of 8 rows, centred in the cell); box drawing, shades and blocks of the 8x8
// font are drawn here. FONT8x14 and FONT8x16 are Unicode fonts with 8x14 and 8x16 cells.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Unicode of each code page 437 character.
constexpr std::array<uint16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

// One glyph placed in its font's cell: rows of 8 pixels, bit 7 the leftmost.
using Glyph = std::vector<uint8_t>;

// Every glyph that Read stores has exactly `cell_height` rows. main relies on this when it joins
// the glyphs into arrays with a fixed number of bytes per character.
struct BitmapFont {
  int cell_height = 0;
  std::map<uint32_t, Glyph> glyphs;  // by encoding value
};

// Reads the whole file into memory; gzread also passes through files that are not compressed. `n`
// outlives the loop because its last value tells a normal end (0) from a read error (negative),
// and an error discards what was read so far.
std::optional<std::vector<uint8_t>> ReadGzip(const char* path) {
  gzFile f = gzopen(path, "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(f);
  if (n < 0) return std::nullopt;
  return data;
}

// Reader of the X11 portable compiled font format.
class PcfReader {
 public:
  // Keeps a reference to the bytes, not a copy, so the vector must outlive the reader.
  explicit PcfReader(const std::vector<uint8_t>& data) : data_(data) {}

  // The order of the steps matters. The accelerators give the baseline that glyphs are placed on,
  // the metrics give the row count and width ReadBitmaps needs to walk the bitmap data, and the
  // encodings come last because they turn finished glyphs into cells.
  std::optional<BitmapFont> Read() {
    if (data_.size() < 8 || data_[0] != 1 || data_[1] != 'f' || data_[2] != 'c' || data_[3] != 'p')
      return std::nullopt;
    // The directory is little-endian whatever byte order the tables use. Each 16-byte entry holds
    // type, format, size and offset; the size at +8 is not kept, since the readers check positions
    // against the whole file instead.
    uint32_t count = U32(4, false);
    for (uint32_t i = 0; i < count; ++i) {
      size_t at = 8 + i * 16;
      if (at + 16 > data_.size()) return std::nullopt;
      tables_[U32(at, false)] = Table{U32(at + 4, false), U32(at + 12, false)};
    }
    int ascent = 0, descent = 0;
    if (!ReadAccelerators(ascent, descent)) return std::nullopt;
    std::vector<Metric> metrics;
    std::vector<Glyph> rows_of;
    if (!ReadMetrics(metrics) || !ReadBitmaps(metrics, rows_of)) return std::nullopt;
    BitmapFont font;
    font.cell_height = ascent + descent;
    // Places one glyph in the full cell. With a font ascent of 7 and a glyph ascent of 5, `top` is
    // 2, so the glyph's first row lands in cell row 2. The shift by `left` moves the ink right by
    // the glyph's left bearing.
    if (!ReadEncodings([&](uint32_t code, uint32_t index) {
          // This check also covers `rows_of`, because ReadBitmaps fails unless it has one entry
          // per metric.
          if (index >= metrics.size()) return;
          const Metric& m = metrics[index];
          Glyph cell(size_t(font.cell_height), 0);
          int top = ascent - m.ascent;
          for (int r = 0; r < m.ascent + m.descent; ++r) {
            int y = top + r;
            // Rows that reach above or below the font's cell are cut off, so an oversized glyph
            // cannot write outside `cell`.
            if (y < 0 || y >= font.cell_height) continue;
            cell[size_t(y)] = static_cast<uint8_t>(rows_of[index][size_t(r)] >> m.left);
          }
          font.glyphs[code] = cell;
        }))
      return std::nullopt;
    return font;
  }

 private:
  // Table types are single bits, and the directory's type field holds one of them, so these values
  // serve directly as keys of `tables_`.
  static constexpr uint32_t kAccelerators = 1u << 1, kMetrics = 1u << 2, kBitmaps = 1u << 3,
                            kEncodings = 1u << 5, kBdfAccelerators = 1u << 8;
  struct Table {
    uint32_t format = 0, offset = 0;
  };
  // `width` is the ink width, right bearing minus left bearing, not the advance to the next
  // character. A glyph has `ascent + descent` bitmap rows.
  struct Metric {
    int left = 0, width = 0, ascent = 0, descent = 0;
  };

  // A read past the end gives 0 instead of failing, so callers see missing fields as zeros.
  uint32_t U32(size_t at, bool big) const {
    if (at + 4 > data_.size()) return 0;
    const uint8_t* p = &data_[at];
    return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  // The cast to 16 bits restores the sign: bytes that form 0xFFFE become -2. Bearings and descents
  // can be negative.
  int16_t S16(size_t at, bool big) const {
    if (at + 2 > data_.size()) return 0;
    const uint8_t* p = &data_[at];
    return static_cast<int16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  // Bit 2 of a table's format word gives the byte order of the rest of that table. The format word
  // itself is little-endian, which is why it is read with `false` before this is asked.
  static bool Big(uint32_t format) { return (format & 4) != 0; }

  // Prefers the BDF accelerators and falls back to the plain ones; both have the ascent at +12 and
  // the descent at +16. Fonts with no positive ascent or with cells above 32 rows are refused.
  bool ReadAccelerators(int& ascent, int& descent) {
    auto it = tables_.find(kBdfAccelerators);
    if (it == tables_.end()) it = tables_.find(kAccelerators);
    if (it == tables_.end()) return false;
    size_t at = it->second.offset;
    bool big = Big(U32(at, false));
    ascent = static_cast<int>(U32(at + 12, big));
    descent = static_cast<int>(U32(at + 16, big));
    return ascent > 0 && ascent + descent <= 32;
  }

  // Fills `out` in glyph index order, the order shared by the bitmap offsets and the encoding
  // table.
  bool ReadMetrics(std::vector<Metric>& out) {
    auto it = tables_.find(kMetrics);
    if (it == tables_.end()) return false;
    size_t at = it->second.offset;
    uint32_t format = U32(at, false);
    bool big = Big(format);
    if (format & 0x100) {  // compressed: five biased bytes per glyph
      int count = S16(at + 4, big);
      for (int i = 0; i < count; ++i) {
        size_t m = at + 6 + size_t(i) * 5;
        if (m + 5 > data_.size()) return false;
        // The bias of 0x80 lets a byte hold negative values: 0x81 and 0x86 give bearings 1 and 6,
        // so a width of 5. The third byte, the advance, is skipped.
        int lsb = data_[m] - 0x80, rsb = data_[m + 1] - 0x80;
        out.push_back(Metric{lsb, rsb - lsb, data_[m + 3] - 0x80, data_[m + 4] - 0x80});
      }
    } else {
      // The uncompressed form has a 32-bit count and 12 bytes per glyph; the advance at +4 and the
      // attributes at +10 are skipped.
      uint32_t count = U32(at + 4, big);
      for (uint32_t i = 0; i < count; ++i) {
        size_t m = at + 8 + size_t(i) * 12;
        int lsb = S16(m, big), rsb = S16(m + 2, big);
        out.push_back(Metric{lsb, rsb - lsb, S16(m + 6, big), S16(m + 8, big)});
      }
    }
    return true;
  }

  // Each glyph's rows as 8-pixel bytes (glyphs wider than 8 pixels keep their left 8).
  bool ReadBitmaps(const std::vector<Metric>& metrics, std::vector<Glyph>& out) {
    auto it = tables_.find(kBitmaps);
    if (it == tables_.end()) return false;
    size_t at = it->second.offset;
    uint32_t format = U32(at, false);
    bool big = Big(format);
    bool msb_bits = (format & 8) != 0;
    // The low two format bits give the row padding as a power of two: 1, 2, 4 or 8 bytes.
    uint32_t pad = 1u << (format & 3);
    uint32_t count = U32(at + 4, big);
    // Bitmap i is measured with metric i, so differing counts would pair glyphs with the wrong
    // sizes.
    if (count != metrics.size()) return false;
    size_t offsets = at + 8;
    // Behind the offsets stand four 32-bit totals, one for each possible padding. The extra 16
    // bytes step over them to the bitmap data.
    size_t bits = offsets + size_t(count) * 4 + 16;
    for (uint32_t i = 0; i < count; ++i) {
      const Metric& m = metrics[i];
      size_t start = bits + U32(offsets + size_t(i) * 4, big);
      // Rounds the row up to whole bytes, then to the padding: a width of 9 with padding 4 needs 2
      // bytes and takes 4.
      uint32_t stride = ((uint32_t(m.width) + 7) / 8 + pad - 1) / pad * pad;
      Glyph rows;
      for (int r = 0; r < m.ascent + m.descent; ++r) {
        size_t b = start + size_t(r) * stride;
        uint8_t v = b < data_.size() ? data_[b] : 0;
        // Glyph keeps the leftmost pixel in bit 7, so fonts that store it in bit 0 are mirrored
        // here: 0x03 becomes 0xC0.
        if (!msb_bits) {
          uint8_t rev = 0;
          for (int k = 0; k < 8; ++k)
            if (v & (1 << k)) rev |= static_cast<uint8_t>(0x80 >> k);
          v = rev;
        }
        rows.push_back(v);
      }
      out.push_back(rows);
    }
    return true;
  }

  // Calls `each` with code and glyph index for every code that has a glyph. The file stores the
  // low byte's range before the high byte's, then the default character, which is skipped, then
  // the indices row by row from +14.
  template <typename Fn>
  bool ReadEncodings(Fn&& each) {
    auto it = tables_.find(kEncodings);
    if (it == tables_.end()) return false;
    size_t at = it->second.offset;
    bool big = Big(U32(at, false));
    int min2 = S16(at + 4, big), max2 = S16(at + 6, big);
    int min1 = S16(at + 8, big), max1 = S16(at + 10, big);
    size_t index = at + 14;
    for (int b1 = min1; b1 <= max1; ++b1) {
      for (int b2 = min2; b2 <= max2; ++b2, index += 2) {
        // Casting back to unsigned undoes the sign extension, so the marker 0xFFFF for "no glyph"
        // compares equal. High byte 0x25 and low byte 0x91 make code 0x2591.
        auto g = static_cast<uint16_t>(S16(index, big));
        if (g != 0xFFFF) each(uint32_t(b1) * 256 + uint32_t(b2), g);
      }
    }
    return true;
  }

  const std::vector<uint8_t>& data_;
  std::map<uint32_t, Table> tables_;
};

// `data` stays alive until Read returns, and the font returned holds its own copies of the rows.
std::optional<BitmapFont> LoadFont(const char* path) {
  auto data = ReadGzip(path);
  if (!data) return std::nullopt;
  return PcfReader(*data).Read();
}

// Box drawing, shade and block characters of an 8x8 cell, drawn from their definition: light
// lines in column 3 and row 3, heavy (double) lines in columns 2 and 4 and rows 2 and 4.
std::optional<Glyph> DrawnGlyph8(uint16_t u) {
  Glyph g(8, 0);
  switch (u) {
    // Each shade alternates two row patterns so that its dots are staggered: 2 of 8 pixels lit
    // here, 4 in 0x2592 and 6 in 0x2593, whose rows are the exact inverse of these.
    case 0x2591:
      for (int r = 0; r < 8; ++r) g[size_t(r)] = r % 2 ? 0x22 : 0x88;
      return g;
    case 0x2592:
      for (int r = 0; r < 8; ++r) g[size_t(r)] = r % 2 ? 0x55 : 0xAA;
      return g;
    case 0x2593:
      for (int r = 0; r < 8; ++r) g[size_t(r)] = r % 2 ? 0xDD : 0x77;
      return g;
    case 0x2588:
      for (auto& row : g) row = 0xFF;
      return g;
    case 0x2584:
      for (int r = 4; r < 8; ++r) g[size_t(r)] = 0xFF;
      return g;
    case 0x2580:
      for (int r = 0; r < 4; ++r) g[size_t(r)] = 0xFF;
      return g;
    case 0x258C:
      for (auto& row : g) row = 0xF0;
      return g;
    case 0x2590:
      for (auto& row : g) row = 0x0F;
      return g;
    default:
      break;
  }
  if (u < 0x2500 || u > 0x256C) return std::nullopt;
  // Arms: up, down, left, right; 0 none, 1 single, 2 double.
  struct Arms {
    uint16_t code;
    uint8_t up, down, left, right;
  };
  static constexpr Arms kBoxes[] = {
      {0x2500, 0, 0, 1, 1}, {0x2502, 1, 1, 0, 0}, {0x250C, 0, 1, 0, 1}, {0x2510, 0, 1, 1, 0},
      {0x2514, 1, 0, 0, 1}, {0x2518, 1, 0, 1, 0}, {0x251C, 1, 1, 0, 1}, {0x2524, 1, 1, 1, 0},
      {0x252C, 0, 1, 1, 1}, {0x2534, 1, 0, 1, 1}, {0x253C, 1, 1, 1, 1}, {0x2550, 0, 0, 2, 2},
      {0x2551, 2, 2, 0, 0}, {0x2552, 0, 1, 0, 2}, {0x2553, 0, 2, 0, 1}, {0x2554, 0, 2, 0, 2},
      {0x2555, 0, 1, 2, 0}, {0x2556, 0, 2, 1, 0}, {0x2557, 0, 2, 2, 0}, {0x2558, 1, 0, 0, 2},
      {0x2559, 2, 0, 0, 1}, {0x255A, 2, 0, 0, 2}, {0x255B, 1, 0, 2, 0}, {0x255C, 2, 0, 1, 0},
      {0x255D, 2, 0, 2, 0}, {0x255E, 1, 1, 0, 2}, {0x255F, 2, 2, 0, 1}, {0x2560, 2, 2, 0, 2},
      {0x2561, 1, 1, 2, 0}, {0x2562, 2, 2, 1, 0}, {0x2563, 2, 2, 2, 0}, {0x2564, 0, 1, 2, 2},
      {0x2565, 0, 2, 1, 1}, {0x2566, 0, 2, 2, 2}, {0x2567, 1, 0, 2, 2}, {0x2568, 2, 0, 1, 1},
      {0x2569, 2, 0, 2, 2}, {0x256A, 1, 1, 2, 2}, {0x256B, 2, 2, 1, 1}, {0x256C, 2, 2, 2, 2},
  };
  const Arms* arms = nullptr;
  for (const Arms& a : kBoxes)
    if (a.code == u) arms = &a;
  // Codes inside the range but missing from the table, such as 0x2501, are left to the fonts.
  if (!arms) return std::nullopt;
  // Both ends are inclusive and must lie in 0 to 7. Strokes are ORed in, so crossing lines keep
  // each other's pixels.
  auto vline = [&](int x, int from, int to) {
    for (int y = from; y <= to; ++y) g[size_t(y)] |= static_cast<uint8_t>(0x80 >> x);
  };
  auto hline = [&](int y, int from, int to) {
    for (int x = from; x <= to; ++x) g[size_t(y)] |= static_cast<uint8_t>(0x80 >> x);
  };
  bool up = arms->up, down = arms->down, left = arms->left, right = arms->right;
  // One flag per axis is enough, because opposite arms in the table have the same weight whenever
  // both are present.
  bool vdouble = arms->up == 2 || arms->down == 2;
  bool hdouble = arms->left == 2 || arms->right == 2;
  if (vdouble && hdouble) {
    // Each pair of neighbouring arms meets in an inner corner; a side without arms gets one
    // stroke along the whole glyph.
    if (up && left) vline(2, 0, 2), hline(2, 0, 2);
    if (up && right) vline(4, 0, 2), hline(2, 4, 7);
    if (down && left) vline(2, 4, 7), hline(4, 0, 2);
    if (down && right) vline(4, 4, 7), hline(4, 4, 7);
    // For 0x2554 (down and right) the inner corner is drawn at column 4, row 4. Then the missing
    // left arm adds column 2 from row 2 to 7, and the missing up arm adds row 2 from column 2 to
    // 7, which together form the outer corner.
    if (!left) vline(2, up ? 0 : 2, down ? 7 : 4);
    if (!right) vline(4, up ? 0 : 2, down ? 7 : 4);
    if (!up) hline(2, left ? 0 : 2, right ? 7 : 4);
    if (!down) hline(4, left ? 0 : 2, right ? 7 : 4);
  } else if (vdouble) {
    vline(2, up ? 0 : 3, down ? 7 : 3);
    vline(4, up ? 0 : 3, down ? 7 : 3);
    // When the double line runs through, a single arm stops at the nearer stroke and leaves the
    // gap open: 0x255F draws columns 4 to 7. At an end, as in 0x2553, it starts at column 2 to
    // join both strokes.
    bool through = up && down;
    if (left && right)
      hline(3, 0, 7);
    else if (left)
      hline(3, 0, through ? 2 : 4);
    else if (right)
      hline(3, through ? 4 : 2, 7);
  } else if (hdouble) {
    // The same scheme with the axes swapped: 0x2552 draws rows 2 and 4 from column 3, and its down
    // arm starts at row 2 to join them.
    hline(2, left ? 0 : 3, right ? 7 : 3);
    hline(4, left ? 0 : 3, right ? 7 : 3);
    bool through = left && right;
    if (up && down)
      vline(3, 0, 7);
    else if (up)
      vline(3, 0, through ? 2 : 4);
    else if (down)
      vline(3, through ? 4 : 2, 7);
  } else {
    // Arms end at column 3, row 3, so those of a corner share that pixel.
    if (up || down) vline(3, up ? 0 : 3, down ? 7 : 3);
    if (left || right) hline(3, left ? 0 : 3, right ? 7 : 3);
  }
  return g;
}

// A glyph of a narrower font, centred in an 8-pixel cell of `height` rows.
Glyph Centred(const Glyph& narrow, int narrow_width, int height) {
  Glyph g(size_t(height), 0);
  // A 5-pixel glyph shifts by 1, leaving one empty column on the left and two on the right. `top`
  // may be negative: 10 rows in a cell of 8 give -1, and the first and last rows are dropped.
  int shift = (8 - narrow_width) / 2;
  int top = (height - int(narrow.size())) / 2;
  for (size_t r = 0; r < narrow.size(); ++r) {
    int y = top + int(r);
    if (y >= 0 && y < height) g[size_t(y)] = static_cast<uint8_t>(narrow[r] >> shift);
  }
  return g;
}

// These characters get an empty cell without a lookup, so a font that lacks them does not count as
// a failure.
bool Blank(uint16_t u) {
  return u == 0x0000 || u == 0x0020 || u == 0x00A0;
}

// `bytes` must hold 256 times `height` bytes, with character c starting at `c * height`.
void WriteArray(FILE* out, const char* name, const std::vector<uint8_t>& bytes, int height) {
  std::fprintf(out, "inline constexpr uint8_t %s[%zu] = {\n", name, bytes.size());
  for (size_t c = 0; c < 256; ++c) {
    std::fprintf(out, "   ");
    for (int r = 0; r < height; ++r)
      std::fprintf(out, " 0x%02X,", bytes[c * size_t(height) + size_t(r)]);
    std::fprintf(out, "  // %02zX\n", c);
  }
  std::fprintf(out, "};\n");
}

}  // namespace

// Returns 2 for wrong usage and 1 for other failures. The output is opened only after every glyph
// has been found, so a bad font leaves an existing file untouched.
int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: font_converter OUT.inc FONT8x8 FALLBACK8 FONT8x14 FONT8x16\n");
    return 2;
  }
  auto latin8 = LoadFont(argv[2]);
  auto fallback8 = LoadFont(argv[3]);
  auto font14 = LoadFont(argv[4]);
  auto font16 = LoadFont(argv[5]);
  if (!latin8 || !fallback8 || !font14 || !font16) {
    std::fprintf(stderr, "font_converter: cannot read one of the fonts\n");
    return 1;
  }
  // WriteArray finds characters by a fixed height, so cells of another height would shift all that
  // follow. The fallback font is not compared, since Centred pads or trims its rows.
  if (latin8->cell_height != 8 || font14->cell_height != 14 || font16->cell_height != 16) {
    std::fprintf(stderr, "font_converter: unexpected cell heights %d %d %d\n", latin8->cell_height,
                 font14->cell_height, font16->cell_height);
    return 1;
  }
  // Missing glyphs are counted rather than ending the run, so one run reports them all.
  int failures = 0;
  std::vector<uint8_t> f8, f14, f16;
  for (int c = 0; c < 256; ++c) {
    uint16_t u = kCp437[size_t(c)];
    Glyph g(8, 0);
    // The first source that matches wins. Drawn shapes come before the fonts, and the Latin-1 font
    // is asked only below 0x100, where its codes equal Unicode.
    if (Blank(u)) {
    } else if (auto drawn = DrawnGlyph8(u)) {
      g = *drawn;
    } else if (u < 0x100 && latin8->glyphs.count(u)) {
      g = latin8->glyphs[u];
    } else if (fallback8->glyphs.count(u)) {
      g = Centred(fallback8->glyphs[u], 5, 8);
    } else {
      std::fprintf(stderr, "font_converter: no 8x8 glyph for U+%04X (code %02X)\n", u, c);
      ++failures;
    }
    f8.insert(f8.end(), g.begin(), g.end());
    // The two taller sizes come from one font each, with no fallback, so a glyph missing there is
    // a failure.
    for (auto [font, out, height] : {std::tuple{&*font14, &f14, 14}, {&*font16, &f16, 16}}) {
      Glyph cell(size_t(height), 0);
      if (!Blank(u)) {
        auto it = font->glyphs.find(u);
        if (it == font->glyphs.end()) {
          std::fprintf(stderr, "font_converter: no 8x%d glyph for U+%04X (code %02X)\n", height, u,
                       c);
          ++failures;
        } else {
          cell = it->second;
        }
      }
      out->insert(out->end(), cell.begin(), cell.end());
    }
  }
  if (failures) return 1;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "font_converter: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Generated by data/font_converter from the fonts named in data/README.md.\n");
  // The sizes come to 2048, 3584 and 4096 bytes.
  WriteArray(out, "kRomFont8x8", f8, 8);
  WriteArray(out, "kRomFont8x14", f14, 14);
  WriteArray(out, "kRomFont8x16", f16, 16);
  std::fclose(out);
  return 0;
}
