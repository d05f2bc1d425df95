// The copying and edge helpers of the effect context, each kept inside the rectangle.
#include "effects/effect_context.h"

#include <algorithm>
#include <cstdlib>

namespace kesto {

// Turns the shapes that patterns ask for into CopyRow and Line calls on the primitives, kept to
// the rectangle. Rows and columns are trimmed silently, while Point, and LineCopy through it,
// drops outside units and counts them. Copies use the same row as source and target except in
// StretchRow. Edge helpers work out pixel positions from column units before drawing.
void EffectContext::Point(int32_t x, int32_t y) {
  if (InsideX(x) && InsideY(y)) {
    p_.CopyRow(x, y, x, 1, y);
  } else {
    ++refused_;
  }
}

void EffectContext::RowRun(int32_t xa, int32_t y, int32_t xb, int32_t stride) {
  if (!InsideY(y)) return;
  // Moves the start in by whole strides to keep the pattern's phase: xa = 0, stride 2 and x1 = 5
  // give 6, not 5.
  if (xa < rect.x1) xa += (rect.x1 - xa + stride - 1) / stride * stride;
  xb = std::min(xb, rect.x2);
  if (xa <= xb) p_.CopyRow(xa, y, xb, stride, y);
}

void EffectContext::Row(int32_t xa, int32_t y, int32_t xb) {
  RowRun(xa, y, xb, 1);
}

void EffectContext::AlternateRow(int32_t xa, int32_t y, int32_t xb) {
  RowRun(xa, y, xb, 2);
}

void EffectContext::Column(int32_t x, int32_t ya, int32_t yb) {
  if (!InsideX(x)) return;
  for (int32_t y = std::max(ya, rect.y1); y <= std::min(yb, rect.y2); ++y)
    p_.CopyRow(x, y, x, 1, y);
}

void EffectContext::AlternateColumn(int32_t x, int32_t ya, int32_t yb) {
  if (!InsideX(x)) return;
  // Rounds up to an even distance, so ya = 1 with y1 = 4 starts at 5 and stays on odd rows.
  if (ya < rect.y1) ya += (rect.y1 - ya + 1) / 2 * 2;
  for (int32_t y = ya; y <= std::min(yb, rect.y2); y += 2) p_.CopyRow(x, y, x, 1, y);
}

void EffectContext::LineCopy(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  const int32_t dx = std::abs(xb - xa), dy = std::abs(yb - ya);
  const int32_t sx = xb >= xa ? 1 : -1, sy = yb >= ya ? 1 : -1;
  const bool x_long = dx >= dy;
  const int32_t longer = x_long ? dx : dy, shorter = x_long ? dy : dx;
  int32_t x = xa, y = ya, error = 0;
  for (int32_t i = 0; i <= longer; ++i) {
    Point(x, y);
    error += shorter;
    // The test on longer stops a single-unit line from carrying at 0 >= 0. From (0, 0) to (4, 2)
    // the units are (0, 0), (1, 0), (2, 1), (3, 1), (4, 2).
    const bool carry = error >= longer && longer > 0;
    if (carry) error -= longer;
    if (x_long) {
      x += sx;
      if (carry) y += sy;
    } else {
      y += sy;
      if (carry) x += sx;
    }
  }
}

void EffectContext::StretchRow(int32_t source_y, int32_t y) {
  if (InsideY(source_y) && InsideY(y)) p_.CopyRow(rect.x1, y, rect.x2, 1, source_y);
}

void EffectContext::EdgeAtFirstPixel(int32_t x) {
  if (!edge || !InsideX(x)) return;
  const int32_t px = p_.FirstPixel(x);
  p_.Line(px, rect.y1, px, rect.y2);
}

void EffectContext::EdgeAtLastPixel(int32_t x) {
  if (!edge || !InsideX(x)) return;
  const int32_t px = p_.LastPixel(x);
  p_.Line(px, rect.y1, px, rect.y2);
}

void EffectContext::EdgeRow(int32_t y) {
  if (!edge || !InsideY(y)) return;
  p_.Line(p_.FirstPixel(rect.x1), y, p_.LastPixel(rect.x2), y);
}

void EffectContext::EdgeRing(int32_t inset) {
  const int32_t xa = rect.x1 + inset, xb = rect.x2 - inset;
  const int32_t ya = rect.y1 + inset, yb = rect.y2 - inset;
  // Insets past the middle draw nothing: columns 0 to 4 with inset 3 give xa = 3, xb = 1.
  if (!edge || inset < 0 || xa > xb || ya > yb) return;
  const int32_t left = p_.FirstPixel(xa), right = p_.LastPixel(xb);
  p_.Line(left, ya, right, ya);
  p_.Line(left, yb, right, yb);
  p_.Line(left, ya, left, yb);
  p_.Line(right, ya, right, yb);
}

}  // namespace kesto
