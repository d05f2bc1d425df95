// The machine's one clock, counted in PIT input ticks (1,193,182 Hz). In virtual mode it moves
// only when the machine charges a cost or skips idle time; in real mode it follows the host's
// monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc {

inline constexpr uint64_t kPitHz = 1193182;
inline constexpr uint64_t kNever = UINT64_MAX;
// The virtual CPU's speed: instructions per virtual second, the rate at which virtual time
// charges emulated code.
inline constexpr uint64_t kDefaultCpuSpeed = 4 * kPitHz;  // 4,772,728
inline constexpr uint64_t kMinCpuSpeed = 100'000;
inline constexpr uint64_t kMaxCpuSpeed = 4'000'000'000ull;

enum class ClockMode { kVirtual, kReal };

class Clock {
 public:
  explicit Clock(ClockMode mode = ClockMode::kVirtual);

  ClockMode mode() const { return mode_; }
  uint64_t now() const { return now_; }

  // Virtual mode: moves the clock forward by a cost. Real mode: re-reads the host clock.
  void Charge(uint64_t ticks);
  // Moves the clock straight to a later time (idle skipping in virtual mode). In real mode
  // the caller has slept until then; the clock re-reads the host.
  void AdvanceTo(uint64_t ticks);
  // Real mode: the host time at which the clock reads `ticks`.
  std::chrono::steady_clock::time_point HostTimeOf(uint64_t ticks) const;

  // Real mode: the clock does not pass `ticks` until the limit is lifted, however far the
  // host runs ahead; the host time it holds still is added to how far the clock runs behind
  // the host. A device whose next change a program must not miss (a counter bit polled in a
  // tight loop by emulated code slower than the host's clock) sets it; the limit lapses by
  // itself once the host is kMaxHoldTicks past it, and Release lifts it at once. No effect in
  // virtual mode, where time moves only as the code runs.
  void HoldAt(uint64_t ticks);
  void Release() { hold_ = kNever; }
  static constexpr uint64_t kMaxHoldTicks = kPitHz / 4;  // 250 ms: a busy host stalls long
  // Real mode: clock ticks the host has run ahead of the clock through holds.
  uint64_t behind_ticks() const { return behind_; }

  static constexpr uint64_t FromMilliseconds(uint64_t ms) { return ms * kPitHz / 1000; }
  static constexpr uint64_t FromSeconds(double s) { return static_cast<uint64_t>(s * kPitHz); }
  static constexpr double ToSeconds(uint64_t ticks) { return double(ticks) / double(kPitHz); }

 private:
  void SyncReal();

  ClockMode mode_;
  uint64_t now_ = 0;
  uint64_t hold_ = kNever;
  uint64_t behind_ = 0;
  std::chrono::steady_clock::time_point real_start_;
};

}  // namespace pc
