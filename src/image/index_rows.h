// Turning a row of palette indices into an image row of the current mode's layout: packed
// pixels of 1, 2, 4 or 8 bits, 1-bit pixels spread over the planes, or colour numbers of 16 or
// 24 bits looked up per index.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

struct IndexLayout {
  uint8_t bits = 8;    // bits per pixel in one plane
  uint8_t planes = 1;  // planes of the image
  uint8_t add = 0;     // added to every index first (palette placement)
  // Modes with more than 8 bits: the colour number of each index.
  const std::array<uint32_t, 256>* colours = nullptr;
};

// Converts `width` indices into the rows `planes[0..layout.planes)`, each row bytes long.
void ConvertIndexRow(const IndexLayout& layout, const uint8_t* indices, uint32_t width,
                     uint8_t* const* planes);

}  // namespace kesto
