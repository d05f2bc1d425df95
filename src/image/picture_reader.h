// The reader of the system's own picture format (magic 1234h).
#pragma once

#include <array>
#include <cstdint>

#include "image/picture_file.h"

namespace kesto {

class PictureInput;

// Reads a picture file whose first 12 bytes are `first` (already read from `input`).
LoadResult ReadPictureFile(Program& program, PictureInput& input,
                           const std::array<uint8_t, 12>& first);

}  // namespace kesto
