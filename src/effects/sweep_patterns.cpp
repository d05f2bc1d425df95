// Patterns 21 to 25: the diagonal sweep from the corner (x1, y1), the boxes opening from the
// centre and closing in, the clock sweep around the centre and the two fans from opposite
// corners. Lines are copied unit by unit along their Bresenham steps.
#include <algorithm>

#include "effects/effect_context.h"
#include "effects/patterns.h"

namespace kesto {
namespace {

// 21: anti-diagonals of 45 degrees, each the units whose distance sum from (x1, y1) is the
// same, so the sweep covers every unit. In a rectangle at least as wide as it is high the
// middle lines start at column x1 + H + i (one further would leave the rectangle on the last).
void DiagonalSweep(EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t W = c.W(), H = c.H();
  c.Begin(W + H + 4);
  auto line = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    c.LineCopy(xa, ya, xb, yb);
    c.Step();
  };
  if (H > W) {
    for (int32_t i = 0; i <= W; ++i) line(x1 + i, y1, x1, y1 + i);
    for (int32_t i = 0; i <= H - W; ++i) line(x1, y1 + W + i, x2, y1 + i);
    for (int32_t i = 0; i <= W; ++i) line(x1 + i, y2, x2, y1 + H - W + i);
  } else {
    for (int32_t i = 0; i <= H; ++i) line(x1 + i, y1, x1, y1 + i);
    for (int32_t i = 0; i <= W - H; ++i) line(x1 + H + i, y1, x1 + i, y2);
    for (int32_t i = 0; i <= H; ++i) line(x1 + W - H + i, y2, x2, y1 + i);
  }
}

void Ring(EffectContext& c, int32_t e) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  c.Row(x1 + e, y1 + e, x2 - e);
  c.Row(x1 + e, y2 - e, x2 - e);
  c.Column(x1 + e, y1 + e, y2 - e);
  c.Column(x2 - e, y1 + e, y2 - e);
}

// 22 opens from the centre (the edge on the ring just outside), 23 closes in (the edge on the
// ring just inside).
void Boxes(int32_t effect, EffectContext& c) {
  const int32_t k = std::min(c.H() / 2, c.W() / 2);
  c.Begin(k + 1);
  for (int32_t i = 0; i <= k; ++i) {
    const int32_t e = effect == 22 ? k - i : i;
    if (i != k) c.EdgeRing(effect == 22 ? e - 1 : e + 1);
    Ring(c, e);
    c.Step();
  }
}

// 24: lines from the centre to every unit of the border, clockwise on the screen from the
// middle of the top edge. The rectangle already holds the coordinate offset, so the centre
// is its middle.
void ClockSweep(EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t W = c.W(), H = c.H();
  const int32_t cx = x1 + (W + 1) / 2, cy = y1 + (H + 1) / 2;
  c.Begin(2 * (W + H + 2));
  auto line = [&](int32_t x, int32_t y) {
    c.LineCopy(cx, cy, x, y);
    c.Step();
  };
  for (int32_t x = cx; x <= x2; ++x) line(x, y2);
  for (int32_t y = y2; y >= y1; --y) line(x2, y);
  for (int32_t x = x2; x >= x1; --x) line(x, y1);
  for (int32_t y = y1; y <= y2; ++y) line(x1, y);
  for (int32_t x = x1; x <= cx - 1; ++x) line(x, y2);
}

// 25: two fans, from (x1, y1) to the top edge and from (x2, y2) to the bottom edge.
void Fans(EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t W = c.W();
  c.Begin(W + 1);
  for (int32_t n = W; n >= 0; --n) {
    c.LineCopy(x1, y1, x1 + n, y2);
    c.LineCopy(x2, y2, x2 - n, y1);
    c.Step();
  }
}

}  // namespace

void RunSweepPattern(int32_t effect, EffectContext& c) {
  switch (effect) {
    case 21:
      DiagonalSweep(c);
      return;
    case 22:
    case 23:
      Boxes(effect, c);
      return;
    case 24:
      ClockSweep(c);
      return;
    case 25:
      Fans(c);
      return;
    default:
      return;
  }
}

}  // namespace kesto
