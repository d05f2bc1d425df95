// The BDF and PCF readers behind `kltool tofont`.
#include "bitmap_font.h"

#include <zlib.h>

#include <algorithm>
#include <sstream>

namespace kltool {
namespace {

// Plausible holds glyphs to these two limits, and both readers hold the font's own ascent and
// descent to kMostRows, so row buffers stay small whatever the file claims.
constexpr int kMostRows = 256;     // no glyph of a usable font is taller
constexpr int kMostColumns = 256;  // or wider
// 64 MiB of unpacked data, so a small compressed file cannot grow until memory runs out.
constexpr size_t kMostBytes = size_t{64} << 20;

// Unpacks in 64 KB steps until zlib reports the end of the stream. Input that stops early makes
// inflate return an error once it can make no progress, so a truncated file gives nullopt and not
// a partial font.
std::optional<std::vector<uint8_t>> Gunzip(std::span<const uint8_t> in) {
  z_stream z{};
  // 15 is the largest window; adding 32 makes zlib detect a gzip or zlib header by itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return std::nullopt;
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    // Checked after each step, so the output passes the cap by at most one buffer. Overwriting the
    // status ends the loop and also rejects a stream that had just finished.
    if (out.size() > kMostBytes) status = Z_MEM_ERROR;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// Ascent or descent may be negative alone, for a glyph wholly above or below the baseline, but
// their sum is the row count and must not be. Callers rely on that when they size rows from it.
bool Plausible(const BitmapGlyph& g) {
  return g.width >= 0 && g.width <= kMostColumns && g.ascent + g.descent >= 0 &&
         g.ascent + g.descent <= kMostRows && g.ascent >= -kMostRows && g.ascent <= kMostRows &&
         g.left >= -kMostColumns && g.left <= kMostColumns && g.advance >= 0 &&
         g.advance <= kMostColumns;
}

// --- BDF -------------------------------------------------------------------------------------

std::optional<BitmapFont> ReadBdf(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  BitmapFont font;
  bool have_ascent = false;
  BitmapGlyph glyph;
  long encoding = -1;
  // Zero means all rows are read and ENDCHAR is awaited; only a positive count makes a line be
  // taken as pixels, so keywords are recognised again after the last row.
  int bitmap_rows = -1;  // rows still to read, -1 outside a bitmap
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (bitmap_rows > 0) {
      std::vector<bool> row(static_cast<size_t>(glyph.width), false);
      // Each hex digit holds four pixels, leftmost in the high bit. For width 10 and the row FFC0,
      // x = 9 takes digit 2 (C, 12) and mask 8 >> 1 = 4, so the pixel is set. Pixels past a short
      // row stay clear, and a character that is not hex counts as 0.
      for (int x = 0; x < glyph.width; ++x) {
        const size_t digit = static_cast<size_t>(x / 4);
        if (digit >= key.size()) break;
        const int v = std::isxdigit(static_cast<unsigned char>(key[digit]))
                          ? std::stoi(key.substr(digit, 1), nullptr, 16)
                          : 0;
        row[static_cast<size_t>(x)] = (v & (8 >> (x % 4))) != 0;
      }
      glyph.rows.push_back(row);
      --bitmap_rows;
      continue;
    }
    if (key == "FONT_ASCENT") {
      words >> font.ascent;
      // The ascent is required, unlike the descent, which falls back to 0 when out of range.
      have_ascent = font.ascent > 0 && font.ascent <= kMostRows;
    } else if (key == "FONT_DESCENT") {
      words >> font.descent;
      if (font.descent < 0 || font.descent > kMostRows) font.descent = 0;
    } else if (key == "CHARSET_REGISTRY") {
      std::string value;
      words >> value;
      // A substring search, since the value is usually written in quotes and may have text around
      // the number.
      font.unicode = value.find("10646") != std::string::npos;
    } else if (key == "STARTCHAR") {
      // Starts from a clean glyph, so metrics of the previous character are not inherited; one
      // without an ENCODING keeps -1 and is dropped at ENDCHAR.
      glyph = BitmapGlyph{};
      encoding = -1;
    } else if (key == "ENCODING") {
      words >> encoding;
    } else if (key == "DWIDTH") {
      words >> glyph.advance;
    } else if (key == "BBX") {
      // Read as long long and checked before narrowing, so a huge number is refused and not
      // wrapped into a plausible int.
      long long w = 0, h = 0, x = 0, y = 0;
      words >> w >> h >> x >> y;
      const auto fits = [](long long v) { return v >= -kMostRows && v <= kMostRows; };
      if (!fits(w) || !fits(h) || !fits(x) || !fits(y)) {
        error = "a glyph of an impossible size";
        return std::nullopt;
      }
      glyph.width = static_cast<int>(w);
      glyph.left = static_cast<int>(x);
      // BBX gives the height and the offset of the bottom row from the baseline. A height of 16
      // with y = -4 becomes descent 4 and ascent 12, again 16 rows.
      glyph.descent = static_cast<int>(-y);
      glyph.ascent = static_cast<int>(h + y);
      if (!Plausible(glyph)) {
        error = "a glyph of an impossible size";
        return std::nullopt;
      }
    } else if (key == "BITMAP") {
      bitmap_rows = glyph.ascent + glyph.descent;
    } else if (key == "ENDCHAR") {
      // rows as the last BBX says, whatever came before it
      bitmap_rows = -1;
      // Missing rows are added blank and extra ones cut, so the row count and row widths match the
      // metrics even if a second BBX changed them after the bitmap.
      glyph.rows.resize(static_cast<size_t>(glyph.ascent + glyph.descent));
      for (auto& row : glyph.rows) row.resize(static_cast<size_t>(glyph.width), false);
      // The metrics are tested again because DWIDTH may follow BBX. A glyph failing here is left
      // out without failing the font, and a repeated encoding replaces the earlier glyph.
      if (encoding >= 0 && encoding <= 0x10FFFF && Plausible(glyph))
        font.glyphs[static_cast<uint32_t>(encoding)] = glyph;
    }
  }
  if (!have_ascent || font.glyphs.empty()) {
    error = "no glyphs with a font ascent";
    return std::nullopt;
  }
  return font;
}

// --- PCF -------------------------------------------------------------------------------------

class PcfReader {
 public:
  explicit PcfReader(std::span<const uint8_t> data) : data_(data) {}

  // Loads the table directory, then the tables in a fixed order: Metrics creates the glyphs,
  // Bitmaps fills their rows by the same index, and Encodings copies the finished glyphs into the
  // font. Properties may be absent; failure in another step rejects the file.
  std::optional<BitmapFont> Read(std::string& error) {
    const uint32_t count = U32(4, false);
    if (count > 64) return Fail(error, "too many tables");
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 8 + size_t{i} * 16;
      if (!Has(at, 16)) return Fail(error, "cut short");
      // The directory is little-endian whatever the tables use. Of each 16-byte entry only the
      // type and the offset are kept, and a repeated type keeps its last offset.
      tables_[U32(at, false)] = U32(at + 12, false);
    }
    BitmapFont font;
    if (!Accelerators(font)) return Fail(error, "no accelerators");
    Properties(font);
    std::vector<BitmapGlyph> glyphs;
    if (!Metrics(glyphs)) return Fail(error, "bad metrics");
    if (!Bitmaps(glyphs)) return Fail(error, "bad bitmaps");
    if (!Encodings(glyphs, font)) return Fail(error, "bad encodings");
    if (font.glyphs.empty()) return Fail(error, "no glyphs");
    return font;
  }

 private:
  static constexpr uint32_t kProperties = 1, kAccelerators = 2, kMetrics = 4, kBitmaps = 8,
                            kEncodings = 32, kBdfAccelerators = 256;

  static std::optional<BitmapFont> Fail(std::string& error, const char* why) {
    error = std::string("not a usable PCF font: ") + why;
    return std::nullopt;
  }
  // Compares with the bytes left and never computes at + n, which could wrap around for a large n.
  bool Has(size_t at, size_t n) const { return at <= data_.size() && n <= data_.size() - at; }
  // Gives 0 past the end of the data; callers for whom 0 would be a believable value check Has
  // first.
  uint32_t U32(size_t at, bool big) const {
    if (!Has(at, 4)) return 0;
    const uint8_t* p = &data_[at];
    return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  int S16(size_t at, bool big) const {
    if (!Has(at, 2)) return 0;
    const uint8_t* p = &data_[at];
    // The cast to int16_t restores the sign: big-endian FF FE becomes -2.
    return static_cast<int16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  // Each table states its own byte order in its format word, which is itself read as
  // little-endian.
  static bool Big(uint32_t format) { return (format & 4) != 0; }
  // Promises only that the format word fits; the readers check whatever lies behind it.
  std::optional<uint32_t> Table(uint32_t type) const {
    auto it = tables_.find(type);
    if (it == tables_.end() || !Has(it->second, 4)) return std::nullopt;
    return it->second;
  }

  bool Accelerators(BitmapFont& font) {
    // The BDF accelerators are preferred where both tables exist.
    std::optional<uint32_t> at = Table(kBdfAccelerators);
    if (!at) at = Table(kAccelerators);
    if (!at) return false;
    const bool big = Big(U32(*at, false));
    font.ascent = static_cast<int32_t>(U32(*at + 12, big));
    font.descent = static_cast<int32_t>(U32(*at + 16, big));
    return font.ascent > 0 && font.ascent <= kMostRows && font.descent >= 0 &&
           font.descent <= kMostRows;
  }

  void Properties(BitmapFont& font) {
    const std::optional<uint32_t> at = Table(kProperties);
    if (!at) return;
    const bool big = Big(U32(*at, false));
    const uint32_t count = U32(*at + 4, big);
    if (count > 4096) return;
    const size_t entries = *at + 8;
    // The string pool follows the 9-byte entries, padding to a multiple of four and a 4-byte
    // length. With 3 entries that is 27 + 1 + 4, so the strings begin 32 bytes after the first
    // entry.
    const size_t strings = entries + count * 9 + ((count & 3) ? 4 - (count & 3) : 0) + 4;
    auto text = [&](uint32_t offset) {
      std::string s;
      for (size_t i = strings + offset; i < data_.size() && data_[i] != 0 && s.size() < 256; ++i)
        s.push_back(static_cast<char>(data_[i]));
      return s;
    };
    for (uint32_t i = 0; i < count; ++i) {
      const size_t e = entries + size_t{i} * 9;
      if (!Has(e, 9)) return;
      // The byte at offset 4 tells whether the value is a string; if it is, the value is an offset
      // into the pool.
      if (text(U32(e, big)) == "CHARSET_REGISTRY" && data_[e + 4] != 0) {
        font.unicode = text(U32(e + 5, big)).find("10646") != std::string::npos;
      }
    }
  }

  bool Metrics(std::vector<BitmapGlyph>& out) {
    const std::optional<uint32_t> at = Table(kMetrics);
    if (!at) return false;
    const uint32_t format = U32(*at, false);
    const bool big = Big(format);
    auto add = [&](int lsb, int rsb, int width, int ascent, int descent) {
      BitmapGlyph g;
      g.left = lsb;
      g.width = rsb - lsb;
      g.advance = width;
      g.ascent = ascent;
      g.descent = descent;
      // One bad glyph fails the whole table: skipping it would shift the indices that Bitmaps and
      // Encodings use.
      if (!Plausible(g)) return false;
      out.push_back(g);
      return true;
    };
    if (format & 0x100) {  // compressed: five biased bytes per glyph
      // The mask undoes the sign extension of S16, so counts above 32767 stay positive.
      const int count = S16(*at + 4, big) & 0xFFFF;
      for (int i = 0; i < count; ++i) {
        const size_t m = *at + 6 + size_t(i) * 5;
        if (!Has(m, 5)) return false;
        // Each byte is stored with 80h added: a left bearing of 81h and a right one of 88h mean 1
        // and 8, a bitmap 7 columns wide.
        if (!add(data_[m] - 0x80, data_[m + 1] - 0x80, data_[m + 2] - 0x80, data_[m + 3] - 0x80,
                 data_[m + 4] - 0x80))
          return false;
      }
    } else {
      const uint32_t count = U32(*at + 4, big);
      if (count > 0x10000) return false;
      for (uint32_t i = 0; i < count; ++i) {
        // Twelve bytes per glyph, of which the last two are not read.
        const size_t m = *at + 8 + size_t(i) * 12;
        if (!Has(m, 12)) return false;
        if (!add(S16(m, big), S16(m + 2, big), S16(m + 4, big), S16(m + 6, big), S16(m + 8, big)))
          return false;
      }
    }
    return true;
  }

  bool Bitmaps(std::vector<BitmapGlyph>& glyphs) {
    const std::optional<uint32_t> at = Table(kBitmaps);
    if (!at) return false;
    const uint32_t format = U32(*at, false);
    const bool big = Big(format);
    const bool msb_bits = (format & 8) != 0;
    const uint32_t pad = 1u << (format & 3);
    const uint32_t unit = 1u << ((format >> 4) & 3);
    const uint32_t count = U32(*at + 4, big);
    if (count != glyphs.size()) return false;
    const size_t offsets = *at + 8;
    // Four 32-bit sizes, 16 bytes, stand between the glyph offsets and the bitmap data.
    const size_t bits = offsets + size_t{count} * 4 + 16;
    for (uint32_t i = 0; i < count; ++i) {
      BitmapGlyph& g = glyphs[i];
      const size_t start = bits + U32(offsets + size_t{i} * 4, big);
      // Whole bytes per row, rounded up to the padding: width 10 needs 2 bytes, and with a pad of
      // 4 the stride is 4.
      const uint32_t stride = ((static_cast<uint32_t>(g.width) + 7) / 8 + pad - 1) / pad * pad;
      const int height = g.ascent + g.descent;
      // Covers all rows of the glyph at once, so the pixel loop needs only to keep its byte below
      // the stride.
      if (!Has(start, size_t{stride} * static_cast<size_t>(std::max(height, 0)))) return false;
      for (int r = 0; r < height; ++r) {
        std::vector<bool> row(static_cast<size_t>(g.width), false);
        for (int x = 0; x < g.width; ++x) {
          // With a unit of 4, a swap turns byte 1 into byte 2 and byte 4 into byte 7. A swapped
          // position beyond the stride leaves its pixel clear.
          uint32_t byte = static_cast<uint32_t>(x / 8);
          // bytes are swapped within a scan unit when the byte order differs from the bit order
          if (unit > 1 && big != msb_bits) byte = (byte / unit) * unit + (unit - 1 - byte % unit);
          if (byte >= stride) continue;
          const uint8_t v = data_[start + size_t(r) * stride + byte];
          const int bit = x % 8;
          row[static_cast<size_t>(x)] = msb_bits ? (v & (0x80 >> bit)) != 0 : (v & (1 << bit)) != 0;
        }
        g.rows.push_back(row);
      }
    }
    return true;
  }

  // Walks a grid of 16-bit glyph indices, one row for each first byte and one column for each
  // second byte. The code is first * 256 + second, so bytes 4 and 16 give 1040; a single-byte font
  // has 0 as its first byte.
  bool Encodings(const std::vector<BitmapGlyph>& glyphs, BitmapFont& font) {
    const std::optional<uint32_t> at = Table(kEncodings);
    if (!at) return false;
    const bool big = Big(U32(*at, false));
    const int min2 = S16(*at + 4, big), max2 = S16(*at + 6, big);
    const int min1 = S16(*at + 8, big), max1 = S16(*at + 10, big);
    if (min2 < 0 || max2 > 255 || min1 < 0 || max1 > 255) return false;
    size_t index = *at + 14;
    for (int b1 = min1; b1 <= max1; ++b1) {
      for (int b2 = min2; b2 <= max2; ++b2, index += 2) {
        if (!Has(index, 2)) return false;
        const auto g = static_cast<uint16_t>(S16(index, big));
        // FFFFh marks a code without a glyph; an index beyond the glyph list is passed over in the
        // same way.
        if (g != 0xFFFF && g < glyphs.size())
          font.glyphs[uint32_t(b1) * 256 + uint32_t(b2)] = glyphs[g];
      }
    }
    return true;
  }

  // Borrowed, not copied: the bytes must outlive the reader.
  std::span<const uint8_t> data_;
  std::map<uint32_t, uint32_t> tables_;  // type -> offset
};

}  // namespace

// Chooses the reader by the leading bytes, not by a file name. Unpacked gzip data goes through the
// same choice again, and the font returned owns its pixels, so the unpacked buffer can go.
std::optional<BitmapFont> ReadBitmapFont(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    const std::optional<std::vector<uint8_t>> plain = Gunzip(bytes);
    if (!plain) {
      error = "a gzip stream that does not unpack";
      return std::nullopt;
    }
    return ReadBitmapFont(*plain, error);
  }
  if (bytes.size() >= 8 && bytes[0] == 1 && bytes[1] == 'f' && bytes[2] == 'c' && bytes[3] == 'p')
    return PcfReader(bytes).Read(error);
  const std::string text(bytes.begin(), bytes.end());
  if (text.rfind("STARTFONT", 0) == 0) return ReadBdf(text, error);
  error = "neither a BDF nor a PCF font";
  return std::nullopt;
}

}  // namespace kltool
