// The image record of a picture or clip: a near block of the image kind holding its size,
// offsets, pixel layout, the first handle of its bands and its palette. This view reads and
// writes its fields in the interpreter's data segment.
#pragma once

#include <cstdint>

#include "memory/data_segment.h"

namespace kesto {

namespace image_field {
inline constexpr uint16_t kHandle = 0;  // first handle of the group of bands (0: no data)
inline constexpr uint16_t kXsize = 2;
inline constexpr uint16_t kYsize = 4;
inline constexpr uint16_t kXoff = 6;          // signed
inline constexpr uint16_t kYoff = 8;          // signed
inline constexpr uint16_t kBits = 10;         // 8-bit: bits per pixel in one plane
inline constexpr uint16_t kExtraPlanes = 11;  // 8-bit
inline constexpr uint16_t kPlaneParagraphs = 12;
inline constexpr uint16_t kPalette = 14;  // owned near pointer or 0
inline constexpr uint16_t kBandRows = 16;
inline constexpr uint16_t kModeName = 18;
inline constexpr uint16_t kSize = 20;
}  // namespace image_field

class ImageRecordView {
 public:
  ImageRecordView(DataSegment& data, uint16_t record) : data_(data), record_(record) {}

  uint16_t record() const { return record_; }
  uint16_t handle() const { return Word(image_field::kHandle); }
  uint16_t xsize() const { return Word(image_field::kXsize); }
  uint16_t ysize() const { return Word(image_field::kYsize); }
  int16_t xoff() const { return static_cast<int16_t>(Word(image_field::kXoff)); }
  int16_t yoff() const { return static_cast<int16_t>(Word(image_field::kYoff)); }
  uint8_t bits() const { return data_.Read8(static_cast<uint16_t>(record_ + image_field::kBits)); }
  uint8_t extra_planes() const {
    return data_.Read8(static_cast<uint16_t>(record_ + image_field::kExtraPlanes));
  }
  uint16_t plane_paragraphs() const { return Word(image_field::kPlaneParagraphs); }
  uint16_t palette() const { return Word(image_field::kPalette); }
  uint16_t band_rows() const { return Word(image_field::kBandRows); }
  uint16_t mode_name() const { return Word(image_field::kModeName); }
  // Bytes of one row of one plane.
  uint32_t row_bytes() const { return (uint32_t{bits()} * xsize() + 7) / 8; }

  void set_handle(uint16_t v) { SetWord(image_field::kHandle, v); }
  void set_xsize(uint16_t v) { SetWord(image_field::kXsize, v); }
  void set_ysize(uint16_t v) { SetWord(image_field::kYsize, v); }
  void set_xoff(int16_t v) { SetWord(image_field::kXoff, static_cast<uint16_t>(v)); }
  void set_yoff(int16_t v) { SetWord(image_field::kYoff, static_cast<uint16_t>(v)); }
  void set_bits(uint8_t v) { data_.Write8(static_cast<uint16_t>(record_ + image_field::kBits), v); }
  void set_extra_planes(uint8_t v) {
    data_.Write8(static_cast<uint16_t>(record_ + image_field::kExtraPlanes), v);
  }
  void set_plane_paragraphs(uint16_t v) { SetWord(image_field::kPlaneParagraphs, v); }
  void set_palette(uint16_t v) { SetWord(image_field::kPalette, v); }
  void set_band_rows(uint16_t v) { SetWord(image_field::kBandRows, v); }
  void set_mode_name(uint16_t v) { SetWord(image_field::kModeName, v); }

 private:
  uint16_t Word(uint16_t field) const {
    return data_.Read16(static_cast<uint16_t>(record_ + field));
  }
  void SetWord(uint16_t field, uint16_t v) {
    data_.Write16(static_cast<uint16_t>(record_ + field), v);
  }

  DataSegment& data_;
  uint16_t record_;
};

}  // namespace kesto
