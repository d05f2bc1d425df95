// Reading the fine time from the BIOS tick count and timer channel 0, elapsed milliseconds,
// and waits that sleep the machine until their deadline.
#include "input/timer.h"

#include "expr/settings.h"
#include "input/keyboard.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"

namespace kesto {
namespace {

namespace bda = pc::bios::bda;

constexpr uint16_t kTimerControl = 0x43;
constexpr uint16_t kChannel0 = 0x40;
constexpr uint8_t kChannel0RateGenerator = 0x34;  // channel 0, low then high byte, mode 2
constexpr uint8_t kLatchChannel0 = 0x04;
// Past this fraction the tick interrupt is about to come and the tick count may be stale.
constexpr uint16_t kLateFraction = 0xFFC0;
// A channel a program set to a very short count may never leave the late window.
constexpr int kMaxReads = 100;

// (later - earlier) in counts, a later time before the earlier one having passed midnight.
Time Since(Time earlier, Time later) {
  return later >= earlier ? later - earlier : later + kDay - earlier;
}

}  // namespace

Timer::Timer(pc::Machine& machine, const ScriptSettings& settings, Keyboard& keyboard)
    : machine_(machine), settings_(settings), keyboard_(keyboard) {}

uint32_t Timer::BiosTicks() {
  return machine_.memory().Read32(bda::At(bda::kTickCount));
}

void Timer::TimerInit() {
  if (initialised_) return;
  initialised_ = true;
  machine_.SetInterruptFlag(false);
  machine_.ports().Out8(kTimerControl, kChannel0RateGenerator);
  machine_.ports().Out8(kChannel0, 0);
  machine_.ports().Out8(kChannel0, 0);
  // the tick that reprogramming cut short
  uint32_t ticks = BiosTicks() + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    machine_.memory().Write8(bda::At(bda::kMidnightFlag), 1);
  }
  machine_.memory().Write32(bda::At(bda::kTickCount), ticks);
  machine_.SetInterruptFlag(true);
}

void Timer::Rearm() {
  initialised_ = false;
  TimerInit();
}

Time Timer::ReadTime() {
  if (settings_.nocli != 0) {
    machine_.Poll();
    return Time{BiosTicks()} << 16;
  }
  pc::PortBus& ports = machine_.ports();
  Time time = 0;
  for (int read = 0; read < kMaxReads; ++read) {
    // Ticks due are delivered before and after the latch: a tick count that changed in
    // between, or a count at the very end of a tick, is read again.
    machine_.Poll();
    const uint32_t before = BiosTicks();
    const bool interrupts = machine_.interrupt_flag();
    machine_.SetInterruptFlag(false);
    ports.Out8(kTimerControl, kLatchChannel0);
    const uint8_t low = ports.In8(kChannel0);
    const uint8_t high = ports.In8(kChannel0);
    machine_.SetInterruptFlag(interrupts);
    machine_.Poll();
    const uint32_t ticks = BiosTicks();
    const uint16_t fraction = static_cast<uint16_t>(0xFFFF - (high << 8 | low));
    time = Time{ticks} << 16 | fraction;
    if (ticks == before && fraction < kLateFraction) break;
  }
  return time;
}

uint32_t Timer::ElapsedMs(Time mark) {
  const Time d = Since(mark, ReadTime());
  // in three 16-bit divisions, as 32-bit arithmetic
  const uint32_t tick_high = static_cast<uint32_t>(d >> 32) & 0xFFFF;
  const uint32_t tick_low = static_cast<uint32_t>(d >> 16) & 0xFFFF;
  const uint32_t fraction = static_cast<uint32_t>(d) & 0xFFFF;
  return tick_high * 3600140u + (tick_low / kCountsPerMs) * 65536u +
         ((tick_low % kCountsPerMs) * 65536u + fraction) / kCountsPerMs;
}

bool Timer::WaitHundredths(uint16_t n, Time mark) {
  return WaitFor(mark, Time{n} * kCountsPerHundredth);
}

bool Timer::WaitUntil(Time deadline) {
  if ((deadline >> 16) >= kTicksPerDay) deadline -= kDay;
  const Time now = ReadTime();
  Time left = Since(now, deadline);
  if (left >= kDay / 2) left = 0;  // already passed
  return WaitFor(now, left);
}

bool Timer::WaitFor(Time mark, Time length) {
  pc::Clock& clock = machine_.clock();
  for (;;) {
    // Only the BIOS buffer counts: keys already taken into the queue do not end a wait.
    if (settings_.abort_disabled == 0 && keyboard_.BiosBufferHasKey()) return true;
    const Time passed = Since(mark, ReadTime());
    if (passed >= length) return false;
    // Timer counts are clock ticks: sleep (or skip) to the deadline or the next event.
    machine_.Idle(clock.now() + (length - passed));
  }
}

}  // namespace kesto
