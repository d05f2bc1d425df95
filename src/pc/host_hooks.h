// What the machine asks of whoever runs it (a window, a headless runner, a test).
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

class Machine;

class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // At every poll point: deliver due input, take due captures, present frames. May throw
  // MachineStop to end the run.
  virtual void OnPoll(Machine&) {}
  // The clock time of the host's next scheduled input (scripted keys, screenshots), so
  // virtual-time idle skipping does not jump past it.
  virtual uint64_t NextEventTicks() { return kNever; }
  // Real time: block until the host clock reaches `host_ticks` or input arrives.
  virtual void SleepUntil(Machine&, uint64_t host_ticks) { (void)host_ticks; }
};

}  // namespace pc
