// Writes a display frame as a PNG: one PNG pixel per display pixel, with the pixel's shape
// in the pHYs chunk so viewers that honour it show the picture as the monitor did.
#pragma once

#include <string>

#include "pc/video/frame.h"

namespace host {

// Returns false with `error` saying what failed (the file is then removed).
bool WritePng(const std::string& path, const pc::video::Frame& frame, std::string& error);

}  // namespace host
