// ZSoft PCX pictures with run-length encoding: 1, 2, 4 or 8 bits per pixel in 1 to 4 planes,
// the 16-colour palette of the header and the 256-colour palette after the marker byte 12.
#pragma once

#include "image/picture_file.h"

namespace kesto {

class Program;

// Reads the picture at the current input (positioned at its first byte).
LoadResult ReadPcx(Program& program);

}  // namespace kesto
