// Placing the display's picture in a window and scaling it there in software: the largest
// aspect-correct size (whole steps when the picture fits), nearest pixels across, rows
// blended where the height is not a whole multiple. Regions can be rescaled alone, so a
// blinking cursor costs one cell, not a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/video/frame.h"

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// Where a frame of width x height pixels of `pixel_aspect` goes in an output of out_w x out_h.
Rect PlacePicture(int width, int height, double pixel_aspect, int out_w, int out_h);

// The rectangle in which two frames of one size differ (empty when they are equal).
Rect ChangedRegion(const pc::video::Frame& a, const pc::video::Frame& b);

// Scales the part of `frame` inside `src_region` into the output pixels `out` (row pitch in
// pixels) where the picture is placed at `place`, and gives the output rectangle it wrote.
// Output pixels are 0x00RRGGBB (`rgb_order`) or the frame's own 0xAABBGGRR.
Rect ScaleRegion(const pc::video::Frame& frame, Rect src_region, Rect place, uint32_t* out,
                 int out_pitch, bool rgb_order);

}  // namespace host
