// The flood fill: spans found by scanning left and right, a visited map of the clip window,
// and a stack of pending run starts in the rows above and below, with the parent span
// skipped so a span is not searched twice.
#include <vector>

#include "video/primitives.h"
#include "video/surface.h"

namespace kesto {
namespace {

struct Pending {
  int16_t x, y, left, right;
  bool going_up;  // pushed from the row below
};

}  // namespace

void DrawingPrimitives::FloodFill(int16_t seed_x, int16_t seed_y, FloodMode mode, uint32_t boundary,
                                  const FloodPattern& pattern) {
  DrawingSurface& s = surface_;
  const ClipRect window = s.clip;
  if (window.min_x > window.max_x || window.min_y > window.max_y) return;
  if (seed_x < window.min_x || seed_x > window.max_x || seed_y < window.min_y ||
      seed_y > window.max_y)
    return;
  const int width = window.max_x - window.min_x + 1, height = window.max_y - window.min_y + 1;
  // the visited map: one bit per pixel of the window (kept in host memory, so windows of any
  // size can be filled)
  const int row_bytes = (width + 7) / 8;
  std::vector<uint8_t> visited(static_cast<size_t>(row_bytes) * height);
  auto bit = [&](int x, int y) -> std::pair<size_t, uint8_t> {
    const int cx = x - window.min_x, cy = y - window.min_y;
    return {static_cast<size_t>(cy) * row_bytes + cx / 8, static_cast<uint8_t>(1u << (cx & 7))};
  };
  auto is_visited = [&](int x, int y) {
    const auto [byte, mask] = bit(x, y);
    return (visited[byte] & mask) != 0;
  };
  // 1: the fillable test
  const int32_t match = s.ReadPixel(seed_x, seed_y);
  const int anchor_x = seed_x & pattern.width_mask, anchor_y = seed_y & pattern.height_mask;
  auto fillable = [&](int x, int y) {
    const int32_t colour = s.ReadPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
    switch (mode) {
      case FloodMode::kSameColour:
        return colour == match;
      case FloodMode::kUntilBoundary:
        return colour != static_cast<int32_t>(boundary);
      case FloodMode::kPattern: {
        const uint32_t column = static_cast<uint32_t>(x - anchor_x) & pattern.width_mask;
        const uint32_t row = static_cast<uint32_t>(y - anchor_y) & pattern.height_mask;
        const uint32_t bit_offset = column << s.pixel_shift;
        const uint8_t byte = pattern.data[(row << pattern.row_shift) + bit_offset / 8];
        const unsigned shift = 8 - s.bits_per_pixel - (bit_offset & 7);
        const uint32_t value = s.bits_per_pixel >= 8 ? byte : (byte >> shift) & s.pixel_mask;
        return colour == static_cast<int32_t>(value & s.max_colour);
      }
    }
    return false;
  };
  std::vector<Pending> stack;
  stack.reserve(256);
  // 3: the seed's parent is the whole window width on its own row
  int16_t parent_left = window.min_x, parent_right = window.max_x, parent_row = seed_y;
  int16_t px = seed_x, py = seed_y;
  for (;;) {
    // 4: the span through (px, py)
    int16_t left = px, right = px;
    while (left > window.min_x && fillable(left - 1, py)) --left;
    while (right < window.max_x && fillable(right + 1, py)) ++right;
    s.FillRect(left, py, right, py, false);
    for (int x = left; x <= right; ++x) {
      const auto [byte, mask] = bit(x, py);
      visited[byte] |= mask;
    }
    for (const int row : {py + 1, py - 1}) {
      if (row < window.min_y || row > window.max_y) continue;
      int start = left, end = right;
      const bool parent = row == parent_row;
      if (parent && right > left) {
        if (parent_left <= left) start = parent_right + 1;
        if (parent_right >= right) end = parent_left - 1;
      }
      bool in_run = false;
      for (int x = start; x <= end; ++x) {
        if (parent && x >= parent_left && x <= parent_right) {
          x = parent_right;
          in_run = false;
          continue;
        }
        if (!fillable(x, row)) {
          in_run = false;
          continue;
        }
        if (!in_run && !is_visited(x, row)) {
          stack.push_back(
              {static_cast<int16_t>(x), static_cast<int16_t>(row), left, right, row > py});
        }
        in_run = true;
      }
    }
    // 5
    bool found = false;
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      if (is_visited(p.x, p.y)) continue;
      parent_left = p.left;
      parent_right = p.right;
      parent_row = static_cast<int16_t>(p.going_up ? p.y - 1 : p.y + 1);
      px = p.x;
      py = p.y;
      found = true;
      break;
    }
    if (!found) return;
  }
}

}  // namespace kesto
