// TIFF pictures: uncompressed, one strip, in either byte order, their rows mapped onto the file.
#pragma once

#include "image/picture_file.h"

namespace kesto {

class Program;

// Reads the picture at the current input (positioned at its first byte).
LoadResult ReadTiff(Program& program);

}  // namespace kesto
