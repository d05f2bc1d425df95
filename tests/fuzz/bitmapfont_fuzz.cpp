// Fuzz target: BDF and PCF bytes (gzip-compressed or not) through the reader of
// `kltool tofont`. Every glyph it gives must have the rows and columns its metrics say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tools/kltool/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const std::optional<kltool::BitmapFont> font = kltool::ReadBitmapFont({data, size}, error);
  if (!font) return 0;
  for (const auto& [code, glyph] : font->glyphs) {
    if (glyph.rows.size() != static_cast<size_t>(glyph.ascent + glyph.descent)) std::abort();
    for (const auto& row : glyph.rows) {
      if (row.size() != static_cast<size_t>(glyph.width)) std::abort();
    }
  }
  (void)std::fprintf;
  return 0;
}
