// Tones on the PC speaker, played the way the speaker is driven directly: the program switches
// the speaker on and off itself (port 61h, bit 1) in a timed loop whose time unit is 16 counts
// of the 1,193,182 Hz timer, taken from bit 3 of channel 2's count. Interrupts are off for the
// whole tone; the BIOS tick count is corrected afterwards by the ticks the tone took.
#pragma once

#include <cstdint>

namespace pc {
class Machine;
}

namespace kesto {

class Timer;

// A tone with an on-time of h units and an off-time of l units sounds at
// 1,193,182 / (16 x (h + l)) Hz.
inline constexpr uint32_t kCountsPerUnit = 16;

class Sound {
 public:
  Sound(pc::Machine& machine, Timer& timer);

  // Plays `on_units` on and `off_units` off until `hundredths` are used up (a unit count of
  // zero for both halves is silence for that long).
  void PlayTone(uint16_t on_units, uint16_t off_units, uint32_t hundredths);

  // The period of the last note, for relative notes (100 at start).
  uint16_t last_period() const { return last_period_; }
  void set_last_period(uint16_t period) { last_period_ = period; }

 private:
  // Waits for bit 3 of channel 2's count to go from 1 to 0 and back to 1. False when the
  // count does not move (the channel was taken away from under the loop).
  bool WaitUnit();
  void AddBiosTicks(uint32_t ticks);

  pc::Machine& machine_;
  Timer& timer_;
  uint16_t last_period_ = 100;
};

}  // namespace kesto
