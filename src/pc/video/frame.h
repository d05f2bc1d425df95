// A picture of the display as the host shows it: RGBA pixels plus the shape of one pixel.
// The display adapters fill it on request (VideoSystem::RenderFrame).
#pragma once

#include <cstdint>
#include <vector>

namespace pc::video {

struct Frame {
  int width = 0;   // pixels per row as the adapter scans them out (e.g. 720 in 80x25 text)
  int height = 0;  // rows, top row first
  // width * height pixels, row-major from the top-left. Each pixel is 0xAABBGGRR, so on a
  // little-endian host the bytes in memory are R, G, B, A (alpha is always FFh).
  std::vector<uint32_t> rgba;
  // Height of one pixel divided by its width when the picture fills a 4:3 monitor: 1.2 for
  // 320x200 and 640x400, 1.0 for 640x480, 1.35 for 720x400 text, 1.371 for 640x350.
  double pixel_aspect = 1.0;
};

// Packs 8-bit components into a Frame pixel.
constexpr uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{b} << 16) | (uint32_t{g} << 8) | r;
}

}  // namespace pc::video
