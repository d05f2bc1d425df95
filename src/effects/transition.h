// Running one transition: the edge colour made current for the edge lines, the image's rows
// ready to copy, the step clock started by the pattern, the pattern for the effect number run
// over the rectangle, then the band closed and the colour put back.
#pragma once

#include <cstdint>

#include "effects/effect_context.h"

namespace kesto {

class Program;

struct Transition {
  uint32_t effect = 0;  // 1 to 25, or the address of a routine of the script (65,536 on)
  uint16_t image = 0;
  EffectRect rect;                     // in columns, inside the screen
  int32_t origin_x = 0, origin_y = 0;  // the screen column and row of the image's corner
  uint16_t speed = 0;                  // hundredths of a second for the whole transition
};

void RunTransition(Program& program, const Transition& t);

// The column of pixel x in the current mode (a byte column at 8 or fewer bits per pixel).
int32_t ColumnOfPixel(Program& program, int32_t x);

}  // namespace kesto
