// The line stepping of fly and float: one pixel at a time along the major axis, with an error
// term that starts at half the major distance and moves one pixel along the minor axis each
// time it runs negative; a movement of several pixels never passes the end.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kesto {

class LineWalk {
 public:
  LineWalk(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
      : x_(x1),
        y_(y1),
        x2_(x2),
        y2_(y2),
        dx_(std::abs(x2 - x1)),
        dy_(std::abs(y2 - y1)),
        sx_(x2 >= x1 ? 1 : -1),
        sy_(y2 >= y1 ? 1 : -1),
        x_major_(dx_ >= dy_),
        error_((x_major_ ? dx_ : dy_) / 2) {}

  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  bool at_end() const { return x_ == x2_ && y_ == y2_; }

  // Moves up to `pixels` pixels along the major axis, stopping at the end.
  void Advance(int32_t pixels) {
    for (int32_t k = 0; k < pixels && !at_end(); ++k) {
      if (x_major_) {
        x_ += sx_;
        error_ -= dy_;
        if (error_ < 0) {
          error_ += dx_;
          y_ += sy_;
        }
      } else {
        y_ += sy_;
        error_ -= dx_;
        if (error_ < 0) {
          error_ += dy_;
          x_ += sx_;
        }
      }
    }
  }

 private:
  int32_t x_, y_, x2_, y2_, dx_, dy_, sx_, sy_;
  bool x_major_;
  int32_t error_;
};

}  // namespace kesto
