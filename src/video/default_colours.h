// The default 256-colour table (6-bit components): the 16 standard colours, three ramps of
// mixed colours and the red, green and blue ramps. Mode setting loads it into the colour table;
// the GIF and PCX readers fill the entries their files do not give from it.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

constexpr std::array<uint8_t, 768> DefaultColourTable() {
  std::array<uint8_t, 768> t{};
  constexpr uint8_t kStandard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) t[i * 3 + c] = kStandard[i][c];
  // 16-31 (v, v, 0), 32-47 (0, v, v), 48-63 (v, 0, v) for v = 3, 7, ..., 63
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = static_cast<uint8_t>(3 + 4 * i);
    const uint8_t groups[3][3] = {{v, v, 0}, {0, v, v}, {v, 0, v}};
    for (int g = 0; g < 3; ++g)
      for (int c = 0; c < 3; ++c) t[(16 + 16 * g + i) * 3 + c] = groups[g][c];
  }
  // 64-127 red, 128-191 green, 192-255 blue, each 0 to 63
  for (int i = 0; i < 64; ++i)
    for (int g = 0; g < 3; ++g)
      for (int c = 0; c < 3; ++c)
        t[(64 + 64 * g + i) * 3 + c] = c == g ? static_cast<uint8_t>(i) : 0;
  return t;
}

}  // namespace kesto
