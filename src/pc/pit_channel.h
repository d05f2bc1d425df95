// One counter of the 8254 interval timer, computed from clock time instead of ticked: the
// count and output at any tick follow from when the counter was loaded. Modes 0 to 5, binary
// and BCD counting, the four access modes with their byte flip-flops, the counter latch and the
// status latch of the read-back command, and the gate input.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/speaker.h"

namespace pc {

class PitChannel {
 public:
  // Control word bits 5-4: how the count is read and written.
  enum class Access : uint8_t { kLatch = 0, kLow = 1, kHigh = 2, kLowHigh = 3 };

  // Programs mode, access and BCD from a control word (not a latch command); counting stops
  // until a count is written.
  void WriteControl(uint8_t control, uint64_t now);
  void WriteData(uint8_t value, uint64_t now);
  uint8_t ReadData(uint64_t now);
  void LatchCount(uint64_t now);
  void LatchStatus(uint64_t now);
  void SetGate(bool high, uint64_t now);

  // Brings the counter up to `now`: applies a new count that reached its reload point and
  // notes rising output edges. Callers advance in steps that do not pass NextChange.
  void SettleTo(uint64_t now);
  // The next clock time after the settled time at which the counter changes on its own in a
  // way SettleTo must see at its exact time (a deferred reload, a one-shot output edge).
  uint64_t NextChange() const;
  // The first rising output edge after the settled time, or kNever.
  uint64_t NextRisingEdge() const;
  // True once for each settle step that passed a rising edge of the output.
  bool TakeRisingEdge();
  bool rising_edge_pending() const { return rising_edge_; }

  uint16_t Count(uint64_t now) const;  // as a read of the live counter shows it
  bool Output(uint64_t now) const;
  // The output signal from `now` on, until NextChange or the next programming.
  SpeakerSegment OutputSignal(uint64_t now) const;

  // The first clock time after `now`, within `horizon` ticks and before the counter's next
  // change of programming, at which bit `bit` of the count a live read shows differs from
  // its value at `now`; kNever when there is none.
  uint64_t NextCountBitChange(uint64_t now, int bit, uint64_t horizon) const;

  int mode() const { return mode_; }
  Access access() const { return access_; }
  // A latched count or status waits to be read: the next read does not show the live count.
  bool latch_pending() const { return latched_count_.has_value() || latched_status_.has_value(); }
  bool gate() const { return gate_; }
  uint32_t reload() const { return reload_; }

 private:
  uint32_t Modulus() const { return bcd_ ? 10000 : 65536; }
  uint32_t Period() const;  // counts per cycle in modes 2 and 3
  bool Periodic() const { return mode_ == 2 || mode_ == 3; }
  bool Triggered() const { return mode_ == 1 || mode_ == 5; }
  // A count is in the counting element (for modes 2 and 3 also: the gate lets it run).
  bool Active() const;
  // Active and the count moving (modes 0 and 4 pause while the gate is low).
  bool Counting() const { return Active() && (gate_ || Periodic() || Triggered()); }
  uint64_t Elapsed(uint64_t now) const { return Counting() ? now - origin_ : paused_elapsed_; }
  uint64_t NextReloadPoint(uint64_t after) const;
  void ApplyPending();
  void Load(uint16_t raw, uint64_t now);
  uint8_t Status(uint64_t now) const;
  uint16_t Displayed(uint32_t value) const;

  // programming
  int mode_ = 0;
  Access access_ = Access::kLowHigh;
  bool bcd_ = false;
  bool write_high_next_ = false;  // lo/hi access: the next write is the high byte
  uint8_t write_low_ = 0;
  bool read_high_next_ = false;  // lo/hi access: the next live read is the high byte
  std::optional<uint16_t> latched_count_;
  bool latched_high_next_ = false;
  std::optional<uint8_t> latched_status_;

  // counting
  uint32_t count_register_ = 65536;  // the count last written, 1 to 65536 (10000 in BCD)
  uint32_t reload_ = 65536;          // the count in use
  bool pending_ = false;             // modes 2 and 3: count_register_ is loaded at pending_at_
  uint64_t pending_at_ = 0;
  bool loaded_ = false;  // a count has been written since the control word
  bool armed_ = false;   // modes 1 and 5: the gate has triggered the count
  // Clock time at which the current count cycle began. Kept modulo 2^64: only differences
  // with later clock times are used, so an origin "before time 0" works.
  uint64_t origin_ = 0;
  uint64_t paused_elapsed_ = 0;  // modes 0 and 4 with the gate low
  uint16_t frozen_count_ = 0;    // what reads show while not counting
  bool idle_output_ = true;      // the output while not counting
  bool gate_ = true;
  uint64_t settled_ = 0;
  uint64_t quiet_until_ = 0;  // the state changes no earlier than this (0: not known)
  bool rising_edge_ = false;
};

}  // namespace pc
