// The fine clock and timed waits: a time is the BIOS tick count (upper 32 bits) with the
// counts timer channel 0 has run since the last tick (lower 16 bits), so it resolves single
// counts of the 1,193,182 Hz timer. Marks are stored times; waits run until a mark plus a
// number of hundredths of a second and end early when a key is typed.
#pragma once

#include <cstdint>

namespace pc {
class Machine;
}

namespace kesto {

struct ScriptSettings;

// Time in timer counts: tick count << 16 | counts since that tick.
using Time = uint64_t;

inline constexpr uint32_t kTicksPerDay = 1573040;
inline constexpr Time kDay = Time{kTicksPerDay} << 16;
inline constexpr uint32_t kCountsPerMs = 1193;
inline constexpr uint32_t kCountsPerHundredth = 11931;

class Keyboard;

class Timer {
 public:
  // `settings` gives nocli (no counter reads) and the abort-disabled flag; `keyboard` the
  // BIOS buffer that a key ending a wait arrives in.
  Timer(pc::Machine& machine, const ScriptSettings& settings, Keyboard& keyboard);

  // Once until re-armed: channel 0 as a rate generator with the full count, so its counter
  // runs down evenly through each tick.
  void TimerInit();
  // Clears the initialised flag and sets the channel up again at once (set nocli off, and a
  // run that left the timer reprogrammed).
  void Rearm();

  Time ReadTime();
  Time MarkTime() {
    TimerInit();
    return ReadTime();
  }
  // Milliseconds since `mark` (a mark before midnight counts across it).
  uint32_t ElapsedMs(Time mark);
  // Waits until `mark` + n hundredths. True when a key ended the wait (it stays in the BIOS
  // buffer), false when the time ran out.
  bool WaitHundredths(uint16_t n, Time mark);
  // The same for an absolute time; a time already passed returns at once.
  bool WaitUntil(Time deadline);

  // The statement timer, marked before every command; commands measure their delays from it.
  void MarkStatement() { statement_mark_ = MarkTime(); }
  Time statement_mark() const { return statement_mark_; }
  // The timer command's mark and the flag saying the next wait measures from it.
  void MarkTimerCommand() {
    timer_mark_ = MarkTime();
    timer_pending_ = true;
  }
  Time timer_mark() const { return timer_mark_; }
  bool timer_pending() const { return timer_pending_; }
  void clear_timer_pending() { timer_pending_ = false; }

 private:
  // Waits until `length` counts have passed since `mark`, the day's wrap included.
  bool WaitFor(Time mark, Time length);
  uint32_t BiosTicks();

  pc::Machine& machine_;
  const ScriptSettings& settings_;
  Keyboard& keyboard_;
  bool initialised_ = false;
  Time statement_mark_ = 0;
  Time timer_mark_ = 0;
  bool timer_pending_ = false;
};

}  // namespace kesto
