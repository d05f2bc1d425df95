// Truevision TGA pictures: uncompressed true colour (image type 2) of 16 or 24 bits, whose
// rows stay in the file until they are used (or are read at once while preload is on).
#pragma once

#include "image/picture_file.h"

namespace kesto {

class Program;

// Reads the picture at the current input (positioned at its first byte).
LoadResult ReadTga(Program& program);

}  // namespace kesto
