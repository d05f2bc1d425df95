// Fitting a display frame to a recording's fixed size (after a mode switch changed it).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/video/frame.h"

namespace host {

// Nearest-neighbour scaling of `frame` to width x height pixels into `out`.
void FitFrame(const pc::video::Frame& frame, int width, int height, std::vector<uint32_t>& out);

}  // namespace host
