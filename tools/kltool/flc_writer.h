// Writing FLC animations (Animator Pro's format) from frames of 8-bit colour numbers: the
// first frame as a byte-run (BRUN) picture, every later one as the word deltas (DELTA_FLC)
// from the frame before (or whole again when an odd width's last column changes), with a
// 256-level colour chunk wherever the palette changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kltool {

struct FlcFrame {
  std::vector<uint8_t> pixels;         // width x height colour numbers, top line first
  std::array<uint8_t, 768> palette{};  // red, green, blue of each colour, 0 to 255
};

// The whole file. `speed_ms` goes into the header as the time between frames.
std::vector<uint8_t> WriteFlc(uint16_t width, uint16_t height, const std::vector<FlcFrame>& frames,
                              uint32_t speed_ms);

}  // namespace kltool
