// Red, green and blue (0-255 each, clamped) as a colour number of the current mode: packed
// 5-5-5 or 5-6-5 for HiColor, 8-8-8 for true colour, three 6-bit components otherwise.
#pragma once

#include <algorithm>
#include <cstdint>

#include "video/mode_table.h"

namespace kesto {

constexpr uint32_t RgbToColour(ModeName mode, int32_t red, int32_t green, int32_t blue) {
  const uint32_t r = static_cast<uint32_t>(std::clamp(red, 0, 255));
  const uint32_t g = static_cast<uint32_t>(std::clamp(green, 0, 255));
  const uint32_t b = static_cast<uint32_t>(std::clamp(blue, 0, 255));
  switch (SecondChar(mode)) {
    case '1':
      return ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
    case '2':
      return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
    case '3':
      return (r << 16) | (g << 8) | b;
    default:
      return ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
  }
}

}  // namespace kesto
