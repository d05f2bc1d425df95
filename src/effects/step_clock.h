// The timing of a transition: a speed of s hundredths spread over the pattern's n steps gives
// each step s × 11,931 / n counts of the 1,193,182 Hz timer clock; each step waits for its
// deadline and moves it on by that much, so a slow step is caught up by the following ones.
// Speed 0 never waits.
#pragma once

#include <cstdint>

#include "input/timer.h"

namespace kesto {

class StepClock {
 public:
  StepClock(Timer& timer, uint16_t speed) : timer_(timer), speed_(speed) {}

  // The step time for n steps, and the first deadline one step time from now.
  void Begin(uint32_t steps);
  // Waits until the deadline (a key in the BIOS buffer ends the wait at once, as for every
  // timed wait) and moves it on by one step time.
  void Step();

  uint32_t step_counts() const { return step_counts_; }
  bool waits() const { return speed_ != 0; }

 private:
  Timer& timer_;
  uint16_t speed_;
  uint32_t step_counts_ = 0;
  Time deadline_ = 0;
};

}  // namespace kesto
