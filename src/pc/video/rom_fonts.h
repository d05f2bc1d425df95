// The ROM fonts of the video BIOS: 256 characters of code page 437 in 8x8, 8x14 and 8x16
// cells, one byte per row with bit 7 the leftmost pixel.
#pragma once

#include <cstdint>
#include <span>

namespace pc::video {

std::span<const uint8_t> RomFont8x8();   // 2048 bytes
std::span<const uint8_t> RomFont8x14();  // 3584 bytes
std::span<const uint8_t> RomFont8x16();  // 4096 bytes

}  // namespace pc::video
