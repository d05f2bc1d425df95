// Pictures whose rows lie unpacked in the file (TGA, TIFF): the bands of the image are mapped
// onto the file and read when first opened, or at once while preload is on.
#pragma once

#include <cstdint>

namespace kesto {

class HandleManager;
class DataSegment;

// Rows longer than this cannot be described by a band's row length (a signed 16-bit number).
inline constexpr uint32_t kMaxMappedRowBytes = 0x7FFF;

// Maps the bands of the one-plane image `image` onto `file` from `offset`. With
// `first_row_on_top` the file's first row is the image's top row (the bands take their rows in
// reverse as they are read), otherwise its bottom row. With `preload` every band is read now.
void MapBandsOntoFile(HandleManager& handles, DataSegment& data, uint16_t image, uint16_t file,
                      uint32_t offset, bool first_row_on_top, bool preload);

}  // namespace kesto
