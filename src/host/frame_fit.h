// The shape of captured pictures, and fitting a display frame to a recording's fixed size
// (after a mode switch changed it).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/video/frame.h"

namespace host {

// How a capture draws the display's pixels.
enum class Aspect {
  kNative,     // one picture pixel per display pixel (320x200 stays 320x200)
  kFourThree,  // square pixels of a 4:3 picture: rows repeated by the pixel aspect (320x240)
};

// `frame` in the given shape: for kFourThree the height becomes height x pixel aspect and the
// pixel aspect 1; kNative copies it as it is.
void ShapeFrame(const pc::video::Frame& frame, Aspect aspect, pc::video::Frame& out);

// Nearest-neighbour scaling of `frame` to width x height pixels into `out`.
void FitFrame(const pc::video::Frame& frame, int width, int height, std::vector<uint32_t>& out);

}  // namespace host
