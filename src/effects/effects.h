// The transition module: the edge line settings that `edge` sets and the transitions read.
// Setting a video mode turns the edge off and makes the current colour the edge colour.
#pragma once

#include <cstdint>

#include "effects/effect_routine.h"

namespace kesto {

class Program;

struct EdgeSettings {
  bool on = false;
  uint32_t colour = 1;
};

class Effects {
 public:
  explicit Effects(Program& program) : routines(program) {}

  EdgeSettings edge;
  EffectRoutines routines;  // effects that are routines of the script
};

// The mode-set hook that resets the edge.
void ConnectEffects(Program& program);

}  // namespace kesto
