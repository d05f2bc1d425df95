// The BIOS colour tables, computed.
#include "pc/bios/int10_tables.h"

#include <algorithm>
#include <cmath>

namespace pc::bios {

std::array<uint8_t, 3> EgaColour(int v) {
  auto level = [&](int two_thirds_bit, int one_third_bit) {
    return uint8_t(((v >> two_thirds_bit) & 1) * 42 + ((v >> one_third_bit) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

std::array<uint8_t, 3> Default256Colour(int i) {
  static constexpr uint8_t kCga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  if (i < 16) return {kCga[i][0], kCga[i][1], kCga[i][2]};
  if (i < 32) {
    auto g = uint8_t(std::lround((i - 16) * 63.0 / 15.0));
    return {g, g, g};
  }
  if (i >= 248) return {0, 0, 0};
  // Nine blocks of 24 hues: bright, medium and dark, each fully, half and lightly saturated.
  // The hues go round from blue through magenta, red, yellow, green and cyan.
  int block = (i - 32) / 24, hue = (i - 32) % 24;
  static constexpr double kValue[3] = {63, 28, 16};
  static constexpr double kFloor[3] = {0.0, 0.45, 0.7};
  double top = kValue[block / 3], low = top * kFloor[block % 3];
  int segment = hue / 4;
  double t = (hue % 4) / 4.0;
  double up = low + (top - low) * t, down = top - (top - low) * t;
  double r, g, b;
  switch (segment) {
    case 0:
      r = up, g = low, b = top;
      break;  // blue to magenta
    case 1:
      r = top, g = low, b = down;
      break;  // magenta to red
    case 2:
      r = top, g = up, b = low;
      break;  // red to yellow
    case 3:
      r = down, g = top, b = low;
      break;  // yellow to green
    case 4:
      r = low, g = top, b = up;
      break;  // green to cyan
    default:
      r = low, g = down, b = top;
      break;  // cyan to blue
  }
  auto q = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 63L)); };
  return {q(r), q(g), q(b)};
}

}  // namespace pc::bios
