// The drawing primitives on the surface: points and filled areas (solid cells in text
// modes), lines, ellipses and the flood fill, with the state the drawing commands keep (the
// remembered line, the clip transparency settings).
#pragma once

#include <cstdint>
#include <functional>

namespace kesto {

class DrawingSurface;

// A pattern for the flood fill: one plane of an image with power-of-two sizes.
struct FloodPattern {
  const uint8_t* data = nullptr;  // row 0 (the bottom row) first
  uint16_t width_mask = 0, height_mask = 0;
  uint8_t row_shift = 0;  // log2 of the bytes per row
};

class DrawingPrimitives {
 public:
  explicit DrawingPrimitives(DrawingSurface& surface) : surface_(surface) {}

  // Graphics modes: a pixel; text modes: a solid cell of the drawing colour.
  void PlotPoint(int16_t x, int16_t y);
  // Graphics modes: a clipped filled rectangle; text modes: solid cells.
  void FillArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

  using PlotFn = std::function<void(int16_t x, int16_t y)>;
  using SpanFn = std::function<void(int16_t x1, int16_t y1, int16_t x2, int16_t y2)>;
  static void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const PlotFn& plot);
  static void DrawEllipse(int16_t cx, int16_t cy, int16_t xe, int16_t ye, const SpanFn& span);
  // The drawn half-axis of a given one: about 1.41 r, rounded down to an even number.
  static int32_t HalfAxis(int32_t r);

  enum class FloodMode { kSameColour = 0, kUntilBoundary = 1, kPattern = 2 };
  // Fills the 4-connected region around (x, y) inside the clip window.
  void FloodFill(int16_t x, int16_t y, FloodMode mode, uint32_t boundary,
                 const FloodPattern& pattern);

  // The last `line`, for its relative form.
  int16_t line[4] = {0, 0, 0, 0};
  // `tran`: clip transparency and its colour; the transfer engine's colour byte.
  bool transparent = false;
  uint16_t transparent_colour = 0;
  uint8_t transfer_transparent_byte = 0;

 private:
  DrawingSurface& surface_;
};

}  // namespace kesto
