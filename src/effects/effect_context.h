// What every transition pattern works with: the rectangle to reveal (in column units: a byte
// of display memory in modes of 8 or fewer bits per pixel, a pixel above), the edge flag and
// coordinate offset, and the primitives that copy the new image onto the screen, wait for the
// next step and draw the edge line. The copying and edge helpers here check the rectangle, so
// no pattern reads or writes outside it.
#pragma once

#include <cstdint>

namespace kesto {

struct EffectRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive; (x1, y1) the smallest corner
};

// The screen side of a transition; the tests put a recorder in its place.
class EffectPrimitives {
 public:
  virtual ~EffectPrimitives() = default;
  // The pattern will take `steps` steps: sets the step time and the first deadline.
  virtual void Begin(uint32_t steps) = 0;
  // Waits until the next step is due.
  virtual void Step() = 0;
  // Copies columns xa, xa + stride, ... up to xb of the image row that belongs at screen row
  // `source_y` onto screen row y, all planes.
  virtual void CopyRow(int32_t xa, int32_t y, int32_t xb, int32_t stride, int32_t source_y) = 0;
  // The first and last screen pixel of column x.
  virtual int32_t FirstPixel(int32_t x) = 0;
  virtual int32_t LastPixel(int32_t x) = 0;
  // A line in the current colour, in pixels.
  virtual void Line(int32_t xa, int32_t ya, int32_t xb, int32_t yb) = 0;
};

class EffectContext {
 public:
  EffectContext(EffectPrimitives& primitives, EffectRect rect, bool edge, int16_t offset_x,
                int16_t offset_y)
      : rect(rect), edge(edge), offset_x(offset_x), offset_y(offset_y), p_(primitives) {}

  const EffectRect rect;
  const bool edge;
  const int16_t offset_x, offset_y;

  int32_t W() const { return rect.x2 - rect.x1; }
  int32_t H() const { return rect.y2 - rect.y1; }

  void Begin(uint32_t steps) { p_.Begin(steps); }
  void Step() { p_.Step(); }

  // One column unit.
  void Point(int32_t x, int32_t y);
  // Columns xa to xb of row y; rows ya to yb of column x (nothing outside the rectangle).
  void Row(int32_t xa, int32_t y, int32_t xb);
  void Column(int32_t x, int32_t ya, int32_t yb);
  // Every second column xa, xa + 2, ... up to xb of row y; every second row of column x.
  void AlternateRow(int32_t xa, int32_t y, int32_t xb);
  void AlternateColumn(int32_t x, int32_t ya, int32_t yb);
  // The units along the straight line from (xa, ya) to (xb, yb): the longer axis advances
  // every step, the shorter one when the error sum reaches the longer length.
  void LineCopy(int32_t xa, int32_t ya, int32_t xb, int32_t yb);
  // The whole width of the image row that belongs at row `source_y`, copied onto row y.
  void StretchRow(int32_t source_y, int32_t y);

  // Edge lines (only with the edge flag on, only inside the rectangle): down the first or
  // the last pixel of column x, along row y, around the ring `inset` units in.
  void EdgeAtFirstPixel(int32_t x);
  void EdgeAtLastPixel(int32_t x);
  void EdgeRow(int32_t y);
  void EdgeRing(int32_t inset);

  // The first and last screen pixel of column x; a line in the current colour, in pixels.
  int32_t FirstPixel(int32_t x) { return p_.FirstPixel(x); }
  int32_t LastPixel(int32_t x) { return p_.LastPixel(x); }
  void EdgeLine(int32_t xa, int32_t ya, int32_t xb, int32_t yb) { p_.Line(xa, ya, xb, yb); }

  // Copies asked for outside the rectangle and left out (a sound pattern asks for none).
  uint32_t refused() const { return refused_; }

 private:
  bool InsideX(int32_t x) const { return x >= rect.x1 && x <= rect.x2; }
  bool InsideY(int32_t y) const { return y >= rect.y1 && y <= rect.y2; }
  void RowRun(int32_t xa, int32_t y, int32_t xb, int32_t stride);

  EffectPrimitives& p_;
  uint32_t refused_ = 0;
};

}  // namespace kesto
