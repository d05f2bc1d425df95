// Counter arithmetic of one 8254 channel. A cycle's position is the clock time elapsed since
// its origin; counts and output levels are read off that position.
#include "pc/pit_channel.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {
namespace {

uint32_t FromBcd(uint16_t raw) {
  return ((raw >> 12) & 15) * 1000u + ((raw >> 8) & 15) * 100u + ((raw >> 4) & 15) * 10u +
         (raw & 15);
}

uint16_t ToBcd(uint32_t v) {
  return static_cast<uint16_t>(((v / 1000) % 10) << 12 | ((v / 100) % 10) << 8 |
                               ((v / 10) % 10) << 4 | (v % 10));
}

// The position in a cycle of `period` counts; the common full count (65536) and other powers
// of two without a division, as the speaker loops read the count at every change.
uint32_t CyclePosition(uint64_t elapsed, uint32_t period) {
  if ((period & (period - 1)) == 0) return static_cast<uint32_t>(elapsed & (period - 1));
  return static_cast<uint32_t>(elapsed % period);
}

// Mode 3 keeps the output high for the first half of a cycle (the longer one when odd).
uint32_t HighHalf(uint32_t period) {
  return (period + 1) / 2;
}

}  // namespace

uint32_t PitChannel::Period() const {
  return std::max<uint32_t>(reload_, 2);
}

bool PitChannel::Active() const {
  if (!loaded_) return false;
  if (Periodic()) return gate_;
  if (Triggered()) return armed_;
  return true;
}

uint16_t PitChannel::Displayed(uint32_t value) const {
  value %= Modulus();
  return bcd_ ? ToBcd(value) : static_cast<uint16_t>(value);
}

uint16_t PitChannel::Count(uint64_t now) const {
  if (!Active()) return frozen_count_;
  uint64_t e = Elapsed(now);
  uint32_t m = Modulus();
  switch (mode_) {
    case 2: {
      uint32_t p = Period();
      return Displayed(p - CyclePosition(e, p));
    }
    case 3: {
      // Counts down by two each clock through each half; an odd count first loses one in the
      // high half and three in the low half.
      uint32_t p = Period();
      uint32_t pos = CyclePosition(e, p);
      uint32_t high = HighHalf(p);
      bool odd = (p & 1) != 0;
      uint32_t s = pos < high ? pos : pos - high;
      if (s == 0) return Displayed(p);
      if (!odd) return Displayed(p - 2 * s);
      return Displayed(pos < high ? p - 1 - 2 * (s - 1) : p - 1 - 2 * s);
    }
    default:  // one-shot modes count on through zero, wrapping
      return Displayed((reload_ + m - static_cast<uint32_t>(e % m)) % m);
  }
}

bool PitChannel::Output(uint64_t now) const {
  if (!Active()) return idle_output_;
  uint64_t e = Elapsed(now);
  switch (mode_) {
    case 0:
    case 1:
      return e >= reload_;
    case 2:
      return e % Period() != Period() - 1;
    case 3:
      return e % Period() < HighHalf(Period());
    default:  // 4 and 5: a one-clock low strobe at the end of the count
      return e != reload_;
  }
}

uint64_t PitChannel::NextCountBitChange(uint64_t now, int bit, uint64_t horizon) const {
  if (!Counting()) return kNever;
  const uint64_t last = std::min(NextChange(), now + horizon);
  if (mode_ == 2 && !bcd_) {
    // Counting down by one each clock, bit `bit` changes as the count passes below a
    // multiple of 2^bit; worked out at once unless the counter reloads before then.
    const uint32_t p = Period();
    const uint32_t count = p - CyclePosition(Elapsed(now), p);
    const uint32_t ticks = (count & ((1u << bit) - 1)) + 1;
    if (count > ticks) return now + ticks <= last ? now + ticks : kNever;
  }
  const bool at_now = (Count(now) >> bit) & 1;
  for (uint64_t t = now + 1; t <= last; ++t) {
    if (bool((Count(t) >> bit) & 1) != at_now) return t;
  }
  return kNever;
}

SpeakerSegment PitChannel::OutputSignal(uint64_t now) const {
  SpeakerSegment s;
  s.start_ticks = now;
  if (Counting() && Periodic()) {
    s.kind = SpeakerSegment::Kind::kPeriodic;
    s.period_ticks = Period();
    s.high_ticks = mode_ == 2 ? Period() - 1 : HighHalf(Period());
    s.phase_origin = origin_;
    return s;
  }
  s.level = Output(now);
  return s;
}

uint64_t PitChannel::NextReloadPoint(uint64_t after) const {
  uint64_t p = Period();
  uint64_t e = after - origin_;
  uint64_t base = origin_ + (e / p) * p;
  if (mode_ == 3 && e % p < HighHalf(Period())) return base + HighHalf(Period());
  return base + p;
}

uint64_t PitChannel::NextRisingEdge() const {
  if (!Counting()) return kNever;
  uint64_t e = settled_ - origin_;
  switch (mode_) {
    case 0:
    case 1:
      return e < reload_ ? origin_ + reload_ : kNever;
    case 4:
    case 5:
      return e <= reload_ ? origin_ + reload_ + 1 : kNever;
    default: {
      uint64_t p = Period();
      uint64_t edge = origin_ + (e / p + 1) * p;
      if (!pending_ || edge <= pending_at_) return edge;
      // The new count takes over at a falling boundary: it rises at the end of its low half.
      return pending_at_ + std::max<uint32_t>(count_register_, 2) / 2;
    }
  }
}

uint64_t PitChannel::NextChange() const {
  if (!Counting()) return kNever;
  if (pending_) return pending_at_;
  uint64_t e = settled_ - origin_;
  switch (mode_) {
    case 0:
    case 1:
      return e < reload_ ? origin_ + reload_ : kNever;
    case 4:
    case 5:
      if (e < reload_) return origin_ + reload_;
      return e == reload_ ? origin_ + reload_ + 1 : kNever;
    default:
      return kNever;
  }
}

void PitChannel::ApplyPending() {
  quiet_until_ = 0;
  uint64_t at = pending_at_;
  bool at_period_start = (at - origin_) % Period() == 0;
  reload_ = count_register_;
  pending_ = false;
  origin_ = (mode_ == 2 || at_period_start) ? at : at - HighHalf(Period());
  settled_ = at;
}

void PitChannel::SettleTo(uint64_t now) {
  if (now <= settled_) return;
  // Up to the next edge or reload nothing happens: the time alone moves on.
  if (now < quiet_until_) {
    settled_ = now;
    return;
  }
  while (pending_ && Counting() && pending_at_ <= now) {
    if (NextRisingEdge() <= pending_at_) rising_edge_ = true;
    ApplyPending();
  }
  const uint64_t edge = NextRisingEdge();
  if (edge <= now) rising_edge_ = true;
  settled_ = now;
  quiet_until_ = std::min(NextRisingEdge(), pending_ && Counting() ? pending_at_ : kNever);
}

bool PitChannel::TakeRisingEdge() {
  bool edge = rising_edge_;
  rising_edge_ = false;
  return edge;
}

void PitChannel::WriteControl(uint8_t control, uint64_t now) {
  quiet_until_ = 0;
  SettleTo(now);
  frozen_count_ = Count(now);
  mode_ = (control >> 1) & 7;
  if (mode_ >= 6) mode_ -= 4;  // 6 and 7 are aliases of 2 and 3
  access_ = static_cast<Access>((control >> 4) & 3);
  bcd_ = (control & 1) != 0;
  loaded_ = false;
  armed_ = false;
  pending_ = false;
  idle_output_ = mode_ != 0;
  write_high_next_ = false;
  read_high_next_ = false;
  latched_count_.reset();
  latched_status_.reset();
}

void PitChannel::Load(uint16_t raw, uint64_t now) {
  quiet_until_ = 0;
  uint32_t count = bcd_ ? FromBcd(raw) : raw;
  if (count == 0) count = Modulus();
  count_register_ = count;
  if (Periodic() && loaded_) {
    // A running rate generator or square wave takes the new count at its next reload.
    if (gate_ && !pending_) {
      pending_ = true;
      pending_at_ = NextReloadPoint(now);
    }
    return;
  }
  loaded_ = true;
  if (Triggered()) return;  // counting starts when the gate triggers it
  reload_ = count;
  origin_ = now;
  paused_elapsed_ = 0;
}

void PitChannel::WriteData(uint8_t value, uint64_t now) {
  quiet_until_ = 0;
  SettleTo(now);
  switch (access_) {
    case Access::kLow:
      Load(value, now);
      break;
    case Access::kHigh:
      Load(static_cast<uint16_t>(value << 8), now);
      break;
    case Access::kLatch:  // not a stored access mode
    case Access::kLowHigh:
      if (!write_high_next_) {
        write_low_ = value;
        write_high_next_ = true;
        if (mode_ == 0 && loaded_) {  // the first byte of a new count stops the count
          frozen_count_ = Count(now);
          loaded_ = false;
          idle_output_ = false;
        }
        break;
      }
      write_high_next_ = false;
      Load(static_cast<uint16_t>(write_low_ | value << 8), now);
      break;
  }
}

uint8_t PitChannel::ReadData(uint64_t now) {
  SettleTo(now);
  if (latched_status_) {
    uint8_t status = *latched_status_;
    latched_status_.reset();
    return status;
  }
  auto byte_of = [](uint16_t v, bool high) { return static_cast<uint8_t>(high ? v >> 8 : v); };
  if (latched_count_) {
    uint16_t v = *latched_count_;
    bool high = access_ == Access::kHigh;
    if (access_ == Access::kLowHigh && !latched_high_next_) {
      latched_high_next_ = true;
      return byte_of(v, false);
    }
    if (access_ == Access::kLowHigh) high = true;
    latched_count_.reset();
    latched_high_next_ = false;
    return byte_of(v, high);
  }
  uint16_t v = Count(now);
  switch (access_) {
    case Access::kLow:
      return byte_of(v, false);
    case Access::kHigh:
      return byte_of(v, true);
    default: {
      bool high = read_high_next_;
      read_high_next_ = !read_high_next_;
      return byte_of(v, high);
    }
  }
}

void PitChannel::LatchCount(uint64_t now) {
  SettleTo(now);
  if (latched_count_) return;  // a latch not yet read holds
  latched_count_ = Count(now);
  latched_high_next_ = false;
}

uint8_t PitChannel::Status(uint64_t now) const {
  bool null_count = !loaded_ || pending_ || (Triggered() && !armed_);
  return static_cast<uint8_t>((Output(now) ? 0x80 : 0) | (null_count ? 0x40 : 0) |
                              static_cast<uint8_t>(access_) << 4 | mode_ << 1 | (bcd_ ? 1 : 0));
}

void PitChannel::LatchStatus(uint64_t now) {
  SettleTo(now);
  if (!latched_status_) latched_status_ = Status(now);
}

void PitChannel::SetGate(bool high, uint64_t now) {
  quiet_until_ = 0;
  SettleTo(now);
  if (high == gate_) return;
  if (Periodic()) {
    if (!high) {
      frozen_count_ = Count(now);  // stops; the output goes high
    } else if (loaded_) {
      reload_ = count_register_;  // a rising gate restarts the cycle
      pending_ = false;
      origin_ = now;
    }
  } else if (Triggered()) {
    if (high && loaded_) {
      reload_ = count_register_;
      origin_ = now;
      armed_ = true;
    }
  } else if (loaded_) {
    if (!high) {
      paused_elapsed_ = now - origin_;
    } else {
      origin_ = now - paused_elapsed_;
    }
  }
  gate_ = high;
}

}  // namespace pc
