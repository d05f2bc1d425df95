// Colour quantisation for palette modes: the colours of a true-colour image reduced to at
// most N. An image with at most N colours keeps them exactly (in the order they first appear,
// from the top-left pixel); otherwise median cut: the box of colours with the widest range on
// any component is split at the median of that component until there are N boxes, each box
// gives its mean colour, and every pixel takes the nearest colour of those (squared RGB
// distance, the lower index on a tie). No dithering.
#pragma once

#include <cstdint>
#include <vector>

#include "png_pixels.h"

namespace kltool {

struct Quantised {
  std::vector<Rgb> palette;
  std::vector<uint8_t> indexes;  // one a pixel, in the order of the RGB pixels
};

Quantised Quantise(const std::vector<uint8_t>& rgb, size_t max_colours);

}  // namespace kltool
