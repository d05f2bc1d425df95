// A small writer of picture files for the tests, made from the format's description and not
// from the code under test: the header, an optional palette, and the pixel data unpacked (the
// bands of the band rule one after another, each with its planes) or packed in blocks of a
// given size where every byte (word, for 16-bit pixels) is written literally.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace picture_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline uint16_t Get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

struct PictureLayout {
  uint16_t xsize = 0, ysize = 0;
  int16_t xoff = 0, yoff = 0;
  uint8_t bits = 8, extra_planes = 0;
  char mode = 'L', mode_digit = 0;  // 0: a one-character mode name
  uint16_t palette_type = 0;
  Bytes palette;  // its length is written as the palette length
};

inline uint32_t RowBytes(const PictureLayout& s) {
  return (uint32_t{s.bits} * s.xsize + 7) / 8;
}

// Rows a band holds by the band rule: halved while a band passes 16 KB.
inline uint32_t RuleBandRows(const PictureLayout& s) {
  const uint32_t row = RowBytes(s);
  uint32_t rows = s.ysize;
  auto size = [&](uint32_t r) {
    const uint64_t plane = uint64_t{r} * row;
    return s.extra_planes ? (s.extra_planes + 1u) * ((plane + 15) / 16 * 16) : plane;
  };
  while (size(rows) > 16384 && rows >= 2) rows = (rows + 1) / 2;
  return rows;
}

// One packed block of `in`: marker runs of one byte each (method 1), or one literal stretch
// of words (method 2, for 16-bit pixels).
inline Bytes LiteralBlock(const Bytes& in, bool words) {
  Bytes block;
  Put16(block, 0);
  Put16(block, static_cast<uint16_t>(in.size()));
  if (words) {
    Put16(block, static_cast<uint16_t>(in.size() / 2));
    block.insert(block.end(), in.begin(), in.end());
  } else {
    const uint8_t marker = 0xE7;
    block.push_back(marker);
    for (const uint8_t b : in) {
      if (b == marker)
        block.insert(block.end(), {marker, 1, b});
      else
        block.push_back(b);
    }
  }
  block[0] = static_cast<uint8_t>(block.size());
  block[1] = static_cast<uint8_t>(block.size() >> 8);
  return block;
}

// `planes` holds each plane's rows bottom row first (row bytes x ysize each). block_bytes 0
// writes the pixels unpacked; otherwise each plane is cut into blocks of that many bytes (the
// last one shorter).
inline Bytes PictureFile(const PictureLayout& s, const std::vector<Bytes>& planes,
                         uint32_t block_bytes) {
  Bytes b = {0x34, 0x12};
  Put16(b, s.xsize);
  Put16(b, s.ysize);
  Put16(b, static_cast<uint16_t>(s.xoff));
  Put16(b, static_cast<uint16_t>(s.yoff));
  b.push_back(static_cast<uint8_t>(s.extra_planes * 16 + s.bits));
  b.push_back(s.mode_digit != 0 ? static_cast<uint8_t>(s.mode_digit) : 0xFF);
  b.push_back(static_cast<uint8_t>(s.mode));
  Put16(b, s.palette_type);
  Put16(b, static_cast<uint16_t>(s.palette.size()));
  b.insert(b.end(), s.palette.begin(), s.palette.end());
  const uint32_t row = RowBytes(s);
  if (block_bytes == 0) {
    Put16(b, 0);
    const uint32_t band_rows = RuleBandRows(s);
    for (uint32_t first = 0; first < s.ysize; first += band_rows) {
      const uint32_t rows = std::min<uint32_t>(band_rows, s.ysize - first);
      for (const Bytes& plane : planes)
        b.insert(b.end(), plane.begin() + first * row, plane.begin() + (first + rows) * row);
    }
    return b;
  }
  const size_t count_at = b.size();
  Put16(b, 0);
  uint16_t blocks = 0;
  for (const Bytes& plane : planes) {
    for (size_t at = 0; at < plane.size(); at += block_bytes, ++blocks) {
      const size_t n = std::min<size_t>(block_bytes, plane.size() - at);
      const Bytes block =
          LiteralBlock(Bytes(plane.begin() + at, plane.begin() + at + n), s.bits == 16);
      b.insert(b.end(), block.begin(), block.end());
    }
  }
  b[count_at] = static_cast<uint8_t>(blocks);
  b[count_at + 1] = static_cast<uint8_t>(blocks >> 8);
  return b;
}

}  // namespace picture_test
