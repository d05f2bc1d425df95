// What clips get beyond their pixels: a mask plane for transparent puts in planar modes, and
// copies shifted right by a few pixels so that a put at any x reads whole bytes.
#pragma once

#include <cstdint>

namespace kesto {

class Program;

// Adds a mask plane to the clip when transparency is on, the mode has more than one plane
// and the clip as many planes as the mode. For one bit a plane the mask is 1 where the pixel
// has the transparent colour, and those pixels are cleared in the colour planes. False when
// memory ran out (the clip is then as it was, or without a usable mask).
bool AddMaskPlane(Program& program, uint16_t image);

// Fills slots s, 2s, ... (below the pixels a byte holds) of the image list with copies of the
// slot before, shifted right by s pixels: s = 8 / shifts for 1 to 8 shifts, 1 for none (or a
// number outside 0 to 8); one shift makes no copies. With `mask` and transparency on, every
// copy without a mask plane gets one. False when memory ran out.
bool MakeShiftedCopies(Program& program, uint16_t list, int32_t shifts, bool mask);

// The column at which a put starts reading the image in slot `slot` (a copy holds the clip
// `slot` pixels to the right).
inline int16_t CopyColumn(uint16_t slot) {
  return static_cast<int16_t>(slot);
}

}  // namespace kesto
