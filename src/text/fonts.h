// Font records in the interpreter's memory: making one from a font read from a file, the
// built-in font over the ROM's 8 x 8 character set, the automatic width table, the default
// gaps, and reading a record back as a host-side copy for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "text/font_file.h"

namespace pc {
class Memory;
}

namespace kesto {

class DataSegment;
class NearHeap;
class HandleManager;

// Where the built-in font's glyphs lie: the 8 x 8 character set of the system ROM.
inline constexpr uint16_t kBuiltinFontSegment = 0xF000;
inline constexpr uint16_t kBuiltinFontOffset = 0xFA6E;

// A font record as the renderers use it: metrics, glyphs and widths copied out of its handles.
struct FontCopy {
  FontData font;         // glyphs, cell metrics and (if the record has one) the width table
  int16_t char_gap = 0;  // the record's gaps
  int16_t space_width = 0;
  int16_t line_gap = 0;
  // Start and end column of code c (0 and the cell width without a width table).
  uint8_t Start(uint8_t c) const { return font.width_table ? (*font.width_table)[c] : 0; }
  uint8_t End(uint8_t c) const;
  bool Covers(uint8_t c) const { return c >= font.first && c - font.first < font.count; }
  const uint8_t* Glyph(uint8_t c) const {
    return font.glyphs.data() + size_t{static_cast<uint8_t>(c - font.first)} * font.bytes_per_char;
  }
};

class Fonts {
 public:
  Fonts(pc::Memory& memory, DataSegment& data, NearHeap& heap, HandleManager& handles)
      : memory_(memory), data_(data), heap_(heap), handles_(handles) {}

  // A new font record holding `font`; 0 when memory ran out (nothing is left behind).
  uint16_t StoreFont(const FontData& font);
  // A new record of the built-in font: 128 characters of 8 x 8 from the ROM; 0 on no memory.
  uint16_t MakeBuiltinFont();
  // Gives a record without a width table the one made from its glyphs.
  void MakeWidthTable(uint16_t record);
  // The default gaps for the record's metrics.
  void DefaultGaps(uint16_t record, bool monospace);
  // Copies the record out; false when its data cannot be read.
  bool Copy(uint16_t record, FontCopy& out);

 private:
  bool ReadHandle(uint16_t handle, std::vector<uint8_t>& out, uint32_t size);
  uint16_t WriteHandle(const uint8_t* bytes, uint32_t size);

  pc::Memory& memory_;
  DataSegment& data_;
  NearHeap& heap_;
  HandleManager& handles_;
};

}  // namespace kesto
