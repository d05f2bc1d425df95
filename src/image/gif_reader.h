// GIF pictures (87a and 89a): the first image of the file, in the current mode's pixel layout,
// with the colour table placed in the palette the way the mode needs it.
#pragma once

#include "image/picture_file.h"

namespace kesto {

class Program;

// Reads the picture at the current input (positioned at its first byte).
LoadResult ReadGif(Program& program);

}  // namespace kesto
