// Nearest-neighbour frame scaling.
#include "host/frame_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace host {

// Resamples pictures by choosing source pixels, without blending. ShapeFrame turns the pixel
// aspect into rows, 200 at 1.2 giving 240, and leaves the copying to FitFrame, which copies
// straight when the size already matches.
void ShapeFrame(const pc::video::Frame& frame, Aspect aspect, pc::video::Frame& out) {
  if (aspect == Aspect::kNative || frame.pixel_aspect <= 0 || frame.width <= 0) {
    out = frame;
    return;
  }
  out.width = frame.width;
  out.height = std::max(1, int(std::lround(frame.height * frame.pixel_aspect)));
  out.pixel_aspect = 1.0;
  FitFrame(frame, out.width, out.height, out.rgba);
}

void FitFrame(const pc::video::Frame& frame, int width, int height, std::vector<uint32_t>& out) {
  out.resize(size_t(width) * size_t(height));
  if (frame.width == width && frame.height == height) {
    std::copy(frame.rgba.begin(), frame.rgba.begin() + ptrdiff_t(out.size()), out.begin());
    return;
  }
  for (int y = 0; y < height; ++y) {
    // Rounds down, so sy stays below frame.height. From 200 to 240 rows, y 0 and 1 both take row 0
    // and y 6 takes row 5.
    int sy = int(int64_t(y) * frame.height / height);
    for (int x = 0; x < width; ++x) {
      int sx = int(int64_t(x) * frame.width / width);
      out[size_t(y) * size_t(width) + size_t(x)] =
          frame.rgba[size_t(sy) * size_t(frame.width) + size_t(sx)];
    }
  }
}

}  // namespace host
