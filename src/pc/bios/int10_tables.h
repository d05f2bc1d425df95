// Colour tables of the video BIOS: the 64 colours of the EGA palette registers and the
// default 256-colour DAC contents, as 6-bit red, green, blue.
#pragma once

#include <array>
#include <cstdint>

namespace pc::bios {

// rgbRGB register value: bits 2, 1, 0 red, green, blue at two thirds; bits 5, 4, 3 at one third.
std::array<uint8_t, 3> EgaColour(int value);
// The 256-colour default: 16 CGA colours, 16 greys, 216 hues in 9 shades, 8 blacks.
std::array<uint8_t, 3> Default256Colour(int index);
// Palette register values of the 16-colour modes (with brown for colour 6).
inline constexpr uint8_t kEgaDefaultPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace pc::bios
