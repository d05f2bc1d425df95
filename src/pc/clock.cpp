// Clock arithmetic for both modes.
#include "pc/clock.h"

#include <algorithm>

namespace pc {

// In real mode, time is the host time since construction less behind_, capped by hold_; Charge and
// AdvanceTo then ignore their argument and just resync.
Clock::Clock(ClockMode mode) : mode_(mode), real_start_(std::chrono::steady_clock::now()) {}

void Clock::SyncReal() {
  auto elapsed = std::chrono::steady_clock::now() - real_start_;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // In 64 bits the product would overflow after about two hours.
  uint64_t host_ticks = static_cast<uint64_t>(static_cast<__int128>(ns) * kPitHz / 1000000000);
  host_ticks = host_ticks > behind_ ? host_ticks - behind_ : 0;
  if (hold_ != kNever && host_ticks > hold_) {
    if (host_ticks - hold_ <= kMaxHoldTicks) {
      // With hold_ 1000 and host_ticks 1300, behind_ grows by 300 and the clock reads 1000; the
      // next sync subtracts those 300 first.
      behind_ += host_ticks - hold_;
      host_ticks = hold_;
    } else {
      hold_ = kNever;  // nobody renewed it: the clock follows the host again
    }
  }
  if (host_ticks > now_) now_ = host_ticks;
}

void Clock::Charge(uint64_t ticks) {
  if (mode_ == ClockMode::kVirtual) {
    now_ += ticks;
  } else {
    SyncReal();
  }
}

void Clock::AdvanceTo(uint64_t ticks) {
  if (mode_ == ClockMode::kVirtual) {
    if (ticks > now_) now_ = ticks;
  } else {
    SyncReal();
  }
}

void Clock::HoldAt(uint64_t ticks) {
  // A limit already passed becomes now_, so behind_ is not charged for time already shown.
  if (mode_ == ClockMode::kReal) hold_ = std::max(ticks, now_);
}

std::chrono::steady_clock::time_point Clock::HostTimeOf(uint64_t ticks) const {
  // Adding behind_ undoes the subtraction in SyncReal.
  auto ns = static_cast<int64_t>(static_cast<__int128>(ticks + behind_) * 1000000000 / kPitHz);
  return real_start_ + std::chrono::nanoseconds(ns);
}

}  // namespace pc
