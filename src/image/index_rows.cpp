// The row conversions of palette indices, one loop per layout.
#include "image/index_rows.h"

#include <cstring>

namespace kesto {

void ConvertIndexRow(const IndexLayout& layout, const uint8_t* indices, uint32_t width,
                     uint8_t* const* planes) {
  const uint8_t add = layout.add;
  if (layout.colours != nullptr) {
    // colour numbers, little-endian, 2 or 3 bytes each
    const std::array<uint32_t, 256>& colours = *layout.colours;
    uint8_t* out = planes[0];
    if (layout.bits == 16) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t c = colours[uint8_t(indices[x] + add)];
        out[2 * x] = uint8_t(c);
        out[2 * x + 1] = uint8_t(c >> 8);
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t c = colours[uint8_t(indices[x] + add)];
        out[3 * x] = uint8_t(c);
        out[3 * x + 1] = uint8_t(c >> 8);
        out[3 * x + 2] = uint8_t(c >> 16);
      }
    }
    return;
  }
  const uint32_t bits = layout.bits;
  if (bits == 8 && layout.planes == 1) {
    if (add == 0) {
      std::memcpy(planes[0], indices, width);
    } else {
      for (uint32_t x = 0; x < width; ++x) planes[0][x] = uint8_t(indices[x] + add);
    }
    return;
  }
  // packed from the most significant bits; plane p takes the value's bits p*bits and up
  const uint32_t mask = (1u << bits) - 1;
  const uint32_t per_byte = 8 / bits;
  const uint32_t row_bytes = (bits * width + 7) / 8;
  for (uint32_t p = 0; p < layout.planes; ++p) {
    uint8_t* out = planes[p];
    std::memset(out, 0, row_bytes);
    const uint32_t shift = p * bits;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = (uint32_t(uint8_t(indices[x] + add)) >> shift) & mask;
      out[x / per_byte] |= uint8_t(v << (8 - bits - (x % per_byte) * bits));
    }
  }
}

}  // namespace kesto
