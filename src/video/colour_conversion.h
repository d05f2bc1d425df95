// The conversions between the colour forms: IRGB register values (bit 3 intensity, bits 2-0
// red, green, blue), 64-colour register values (bits 2-0 red, green, blue at two thirds,
// bits 5-3 at one third), levels 0 to 3 per component and 6-bit components; the CGA palettes
// and the search for the one closest to three colours.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

// One red, green, blue triple: levels (0-3) in register form, 6-bit components in DAC form.
using Rgb = std::array<uint8_t, 3>;

// The colours 1 to 3 of the six CGA palettes, as IRGB numbers and as 64-colour values.
inline constexpr uint8_t kCgaPaletteIrgb[6][3] = {{3, 5, 7},    {2, 4, 6},    {3, 4, 7},
                                                  {11, 13, 15}, {10, 12, 14}, {11, 12, 15}};
inline constexpr uint8_t kCgaPalette64[6][3] = {{0x03, 0x05, 0x07}, {0x02, 0x04, 0x06},
                                                {0x03, 0x04, 0x07}, {0x3B, 0x3D, 0x3F},
                                                {0x3A, 0x3C, 0x3E}, {0x3B, 0x3C, 0x3F}};

// 0 to 5 unchanged, 6 brown (14h), 7 stays, 8 to 15 get 30h added.
uint8_t IrgbTo64(uint8_t irgb);
// A 64-colour value back to IRGB: brown is 6; two-thirds bits p and one-third bits s give
// p + 8 when s is all three or equal to p (p not 0), else p, or s when p is 0.
uint8_t ReduceToIrgb(uint8_t value);

// A 64-colour value from 6-bit components (0-11 none, 12-31 one third, 32-51 two thirds,
// 52-63 both).
uint8_t ComponentsTo64(const Rgb& components);
// A 64-colour value as 6-bit components: 0, 21, 42 or 63 each.
Rgb ComponentsOf64(uint8_t value);
// A 64-colour value from levels (0 none, 1 one third, 2 two thirds, 3 or more both).
uint8_t LevelsTo64(const Rgb& levels);
// A 64-colour value as levels 0 to 3.
Rgb LevelsOf64(uint8_t value);

// The CGA palette (0 to 5, the first of equals) whose colours 1 to 3 match the IRGB colours
// `colours` in the most places.
uint8_t ClosestCgaPalette(const uint8_t colours[3]);

}  // namespace kesto
