// Bitmap fonts of the X11 world: BDF (text) and PCF (binary, gzip-compressed or not) read
// into glyphs with their metrics, for `kltool tofont`. Every read is checked against the
// file's size; a file that does not hold a font gives nullopt.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kltool {

struct BitmapGlyph {
  int advance = 0;                      // pixels the pen moves after the glyph
  int left = 0;                         // x of the bitmap's left column from the pen
  int ascent = 0, descent = 0;          // rows above and below the baseline
  int width = 0;                        // columns of the bitmap
  std::vector<std::vector<bool>> rows;  // ascent + descent rows of `width` pixels, top first
};

struct BitmapFont {
  int ascent = 0, descent = 0;  // of the whole font
  bool unicode = false;         // encodings are Unicode code points (else the font's 8-bit set)
  std::map<uint32_t, BitmapGlyph> glyphs;  // by encoding
};

// Reads BDF or PCF bytes (a gzip stream is unpacked first).
std::optional<BitmapFont> ReadBitmapFont(std::span<const uint8_t> bytes, std::string& error);

}  // namespace kltool
