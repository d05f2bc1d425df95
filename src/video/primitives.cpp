// Points, areas, lines and ellipses.
#include "video/primitives.h"

#include <algorithm>
#include <cstdlib>

#include "video/surface.h"

namespace kesto {
namespace {

// The cell of a text-mode point: character 0, the colour as foreground and background.
uint32_t SolidCell(uint32_t colour) {
  // Multiplying the low four bits by 0x11 copies them into both halves of the attribute byte, so
  // colour 4 gives 0x4400. Higher colour bits are dropped.
  return ((colour & 0x0F) * 0x11u) << 8;
}

// Digit-by-digit integer square root.
uint32_t IntegerRoot(uint32_t value) {
  // `bit` walks down the powers of four, starting at the largest one not above `value`. For 10 it
  // starts at 4, leaving root 4 and rest 6, then 1 gives root 3 and rest 1. For 0 it reaches 0 at
  // once and the root is 0.
  uint32_t root = 0, bit = 1u << 30;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

}  // namespace

void DrawingPrimitives::PlotPoint(int16_t x, int16_t y) {
  if (surface_.text_mode()) {
    surface_.PlotPixelColour(x, y, SolidCell(surface_.colours.drawing));
  } else {
    surface_.PlotPixel(x, y);
  }
}

void DrawingPrimitives::FillArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (surface_.text_mode()) {
    surface_.FillRectColour(x1, y1, x2, y2, true, SolidCell(surface_.colours.drawing));
  } else {
    surface_.FillRect(x1, y1, x2, y2, true);
  }
}

void DrawingPrimitives::DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                 const PlotFn& plot) {
  // 1
  int32_t dx = int32_t{x2} - x1, dy = int32_t{y2} - y1;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  dx = std::abs(dx);
  dy = std::abs(dy);
  uint32_t e = 0;
  int32_t x = x1, y = y1;
  // 2
  plot(static_cast<int16_t>(x), static_cast<int16_t>(y));
  // The longer axis steps every time, while `e` collects the shorter distance and steps that axis
  // on overflow. From (0,0) to (4,2) this plots (1,0), (2,1), (3,1), (4,2). Equal distances take
  // the other branch, which also leaves a zero-length line at its single point.
  if (dy < dx) {
    // 3
    for (int32_t i = 0; i < dx; ++i) {
      x += sx;
      e += static_cast<uint32_t>(dy);
      if (e >= static_cast<uint32_t>(dx)) {
        e -= static_cast<uint32_t>(dx);
        y += sy;
      }
      plot(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
  } else {
    // 4
    for (int32_t i = 0; i < dy; ++i) {
      y += sy;
      e += static_cast<uint32_t>(dx);
      if (e >= static_cast<uint32_t>(dy)) {
        e -= static_cast<uint32_t>(dy);
        x += sx;
      }
      plot(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
  }
}

int32_t DrawingPrimitives::HalfAxis(int32_t r) {
  // For r = 10, m is 200, the root of 50 is 7 and the result 14. An r of 0 counts as 1 and yields
  // 0, which DrawEllipse rejects.
  const uint32_t m = 2u * static_cast<uint32_t>(std::max(std::abs(r), 1)) *
                     static_cast<uint32_t>(std::max(std::abs(r), 1));
  return 2 * static_cast<int32_t>(IntegerRoot(m / 4));
}

void DrawingPrimitives::DrawEllipse(int16_t cx, int16_t cy, int16_t xe, int16_t ye,
                                    const SpanFn& span) {
  // 1
  const int32_t given_x = int32_t{xe} - cx, given_y = int32_t{ye} - cy;
  const int32_t e = HalfAxis(given_x), f = HalfAxis(given_y);
  // 2
  if (e < 2 || f < 2 || e > 4096 || f > 4096 || f / 128 > e || e / 128 > f) return;
  // 3
  int32_t a = e, b = f;
  auto quotient = [](int32_t n, int32_t d) -> int32_t {
    const uint32_t q = static_cast<uint32_t>(n) / static_cast<uint32_t>(d);
    return q > 0xFFFF ? 0 : static_cast<int32_t>(q);
  };
  // Only one threshold is scaled, which keeps a : b close to e² : f². The size limits above keep
  // the squares within 2^24.
  if (given_y < given_x) {
    a = quotient(e * e, f);
  } else {
    b = quotient(f * f, e);
  }
  auto at = [](int32_t v) { return static_cast<int16_t>(v); };
  // 4
  int32_t y = f, x = 0, last = 0;
  int32_t ey = (-b) >> 1, ex = (-a) >> 1;
  span(cx, at(cy + f), cx, at(cy - f));
  // 5
  int32_t px = 0, py = 0;
  while (y > 0) {
    px = x;
    py = y;
    int32_t d = 0;
    // `ey` grows by the height and `ex` by the width, so x moves quickly near the top and y
    // quickly near the sides.
    ey += py;
    if (ey >= 0) {
      x = px + 1;
      ey -= b;
      d = 1;
    }
    ex += x;
    if (ex >= 0) {
      y = py - 1;
      ex -= a;
      d += 2;
    }
    if (d == 0) continue;
    // A sideways step next to a downward one (1 + 2) forms a corner, so its spans are left out.
    // Setting `last` to 4 ensures that the following step cannot be skipped too.
    if (last + d == 3) {
      last = 4;
      continue;
    }
    span(at(cx - px), at(cy + py), at(cx + px), at(cy + py));
    span(at(cx - px), at(cy - py), at(cx + px), at(cy - py));
    last = d;
  }
  // 6
  span(at(cx - px), cy, at(cx + px), cy);
}

}  // namespace kesto
