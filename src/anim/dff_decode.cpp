// The DFF codes: bit 7 set copies (count in the low 7 bits, or the next word when they are 0),
// bit 6 set fills (low 6 bits or the next word, then the byte), any other byte skips that many
// bytes (0: the next word; a word of 0 is a row skip by the word after it). A code that runs
// past the row's end finishes the row.
#include "anim/dff_decode.h"

#include <algorithm>

namespace kesto {

bool DecodeDffFrame(std::span<const uint8_t> data, int planes, int rows, uint32_t row_bytes,
                    DffCanvas& canvas) {
  size_t at = 0;
  bool broken = false;
  auto u8 = [&]() -> uint32_t {
    if (at >= data.size()) {
      broken = true;
      return 0;
    }
    return data[at++];
  };
  auto u16 = [&]() -> uint32_t {
    const uint32_t lo = u8();
    return lo | (u8() << 8);
  };
  if (row_bytes == 0) return true;
  for (int plane = 0; plane < planes; ++plane) {
    int row = 0;
    uint32_t used = 0;
    while (row < rows) {
      const uint32_t code = u8();
      if (broken) return false;
      uint32_t count = 0;
      if ((code & 0x80) != 0) {
        count = code & 0x7F;
        if (count == 0) count = u16();
        if (broken || data.size() - at < count) return false;
        const uint32_t fit = std::min(count, row_bytes - used);
        if (fit > 0) canvas.WriteBytes(plane, row, used, data.data() + at, fit);
        at += count;
      } else if ((code & 0x40) != 0) {
        count = code & 0x3F;
        if (count == 0) count = u16();
        const uint8_t value = static_cast<uint8_t>(u8());
        if (broken) return false;
        const uint32_t fit = std::min(count, row_bytes - used);
        if (fit > 0) canvas.FillBytes(plane, row, used, value, fit);
      } else {
        count = code;
        if (count == 0) {
          count = u16();
          if (broken) return false;
          if (count == 0) {
            // a row skip: the rows left shrink by r, the next code starts a row
            const uint32_t r = u16();
            if (broken) return false;
            row += static_cast<int>(std::min<uint32_t>(r, static_cast<uint32_t>(rows)));
            used = 0;
            continue;
          }
        }
      }
      used += std::min(count, row_bytes - used);
      if (used >= row_bytes) {
        ++row;
        used = 0;
      }
    }
  }
  return true;
}

}  // namespace kesto
