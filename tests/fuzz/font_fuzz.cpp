// Fuzz target: font file bytes through the font reader and the automatic width table. A font
// it accepts must hold exactly the glyphs its metrics promise, and no width may reach past
// its cell.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "text/font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<kesto::FontData> font = kesto::ParseFontFile({data, size});
  if (!font) return 0;
  auto fail = [](const char* why) {
    std::fprintf(stderr, "fuzz: %s\n", why);
    std::abort();
  };
  if (font->count == 0 || font->count > 256) fail("count out of range");
  if (font->bytes_per_char != kesto::RowBytes(font->width) * font->height) fail("cell size");
  if (font->glyphs.size() != size_t{font->count} * font->bytes_per_char) fail("glyph bytes");
  const std::array<uint8_t, 512> ink = kesto::InkWidthTable(*font);
  for (const auto& table : {font->width_table.value_or(ink), ink}) {
    for (int c = 0; c < 256; ++c) {
      if (table[256 + c] > font->width || table[c] > table[256 + c]) fail("width past the cell");
    }
  }
  return 0;
}
