// Step times and deadlines on the fine clock.
#include "effects/step_clock.h"

namespace kesto {

void StepClock::Begin(uint32_t steps) {
  if (steps == 0) steps = 1;  // no pattern asks for none; a division by zero never happens
  step_counts_ = static_cast<uint32_t>(speed_) * kCountsPerHundredth / steps;
  deadline_ = timer_.MarkTime() + step_counts_;
}

void StepClock::Step() {
  if (speed_ == 0) return;
  timer_.WaitUntil(deadline_);
  deadline_ += step_counts_;
  if (deadline_ >= kDay) deadline_ -= kDay;
}

}  // namespace kesto
