// The font record: a near block of the font kind holding the glyph and width table handles,
// the cell metrics and the gaps. This view reads and writes its fields in the data segment.
#pragma once

#include <cstdint>

#include "memory/data_segment.h"

namespace kesto {

namespace font_field {
inline constexpr uint16_t kGlyphs = 0;       // handle of the glyph data
inline constexpr uint16_t kWidths = 2;       // handle of the 512-byte width table, or 0
inline constexpr uint16_t kDataSize = 4;     // 32-bit bytes of glyph data
inline constexpr uint16_t kCount = 8;        // 8-bit, 0 means 256
inline constexpr uint16_t kFirst = 9;        // 8-bit
inline constexpr uint16_t kWidth = 10;       // 8-bit cell width
inline constexpr uint16_t kHeight = 11;      // 8-bit cell height
inline constexpr uint16_t kBytes = 12;       // bytes per character
inline constexpr uint16_t kMaxWidth = 14;    // the widest character
inline constexpr uint16_t kCharGap = 16;     // pixels after every character
inline constexpr uint16_t kSpaceWidth = 18;  // advance of a blank
inline constexpr uint16_t kLineGap = 20;     // pixels between lines
inline constexpr uint16_t kSize = 22;
}  // namespace font_field

class FontRecordView {
 public:
  FontRecordView(DataSegment& data, uint16_t record) : data_(data), record_(record) {}

  uint16_t record() const { return record_; }
  uint16_t glyphs() const { return Word(font_field::kGlyphs); }
  uint16_t widths() const { return Word(font_field::kWidths); }
  uint32_t data_size() const { return data_.Read32(At(font_field::kDataSize)); }
  uint16_t count() const {
    const uint8_t c = Byte(font_field::kCount);
    return c == 0 ? 256 : c;
  }
  uint8_t first() const { return Byte(font_field::kFirst); }
  uint8_t width() const { return Byte(font_field::kWidth); }
  uint8_t height() const { return Byte(font_field::kHeight); }
  uint16_t bytes_per_char() const { return Word(font_field::kBytes); }
  uint16_t max_width() const { return Word(font_field::kMaxWidth); }
  int16_t char_gap() const { return static_cast<int16_t>(Word(font_field::kCharGap)); }
  int16_t space_width() const { return static_cast<int16_t>(Word(font_field::kSpaceWidth)); }
  int16_t line_gap() const { return static_cast<int16_t>(Word(font_field::kLineGap)); }

  void set_glyphs(uint16_t v) { SetWord(font_field::kGlyphs, v); }
  void set_widths(uint16_t v) { SetWord(font_field::kWidths, v); }
  void set_data_size(uint32_t v) { data_.Write32(At(font_field::kDataSize), v); }
  void set_count(uint16_t v) { data_.Write8(At(font_field::kCount), static_cast<uint8_t>(v)); }
  void set_first(uint8_t v) { data_.Write8(At(font_field::kFirst), v); }
  void set_width(uint8_t v) { data_.Write8(At(font_field::kWidth), v); }
  void set_height(uint8_t v) { data_.Write8(At(font_field::kHeight), v); }
  void set_bytes_per_char(uint16_t v) { SetWord(font_field::kBytes, v); }
  void set_max_width(uint16_t v) { SetWord(font_field::kMaxWidth, v); }
  void set_char_gap(int16_t v) { SetWord(font_field::kCharGap, static_cast<uint16_t>(v)); }
  void set_space_width(int16_t v) { SetWord(font_field::kSpaceWidth, static_cast<uint16_t>(v)); }
  void set_line_gap(int16_t v) { SetWord(font_field::kLineGap, static_cast<uint16_t>(v)); }

 private:
  uint16_t At(uint16_t field) const { return static_cast<uint16_t>(record_ + field); }
  uint8_t Byte(uint16_t field) const { return data_.Read8(At(field)); }
  uint16_t Word(uint16_t field) const { return data_.Read16(At(field)); }
  void SetWord(uint16_t field, uint16_t v) { data_.Write16(At(field), v); }

  DataSegment& data_;
  uint16_t record_;
};

}  // namespace kesto
