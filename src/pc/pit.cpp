// Timer ports, the read-back command, port 61h and the speaker signal.
#include "pc/pit.h"

#include <algorithm>

#include "pc/pic.h"

namespace pc {
namespace {

constexpr uint16_t kControlPort = 0x43;
constexpr uint16_t kPortB = 0x61;
constexpr uint8_t kGate2 = 0x01;
constexpr uint8_t kSpeakerData = 0x02;
constexpr uint8_t kRefreshToggle = 0x10;  // flips with every refresh cycle (about 15 us)
constexpr uint8_t kOut2 = 0x20;
constexpr uint64_t kRefreshTicks = 18;
// Reads of channel 2 closer together than this, with the watched bit unchanged, form a
// polling loop; after kTightPollsBeforeSkip of them virtual time moves on to the next change.
constexpr uint64_t kTightPollTicks = 24;
constexpr int kTightPollsBeforeSkip = 2;
// A speaker loop times itself by bit 3 of the count (one change every 8 counts).
constexpr int kPolledBit = 3;
constexpr uint64_t kPollHorizonTicks = 64;

}  // namespace

Pit::Pit(Machine& machine) : machine_(machine) {
  channels_[0].WriteControl(0x36, 0);  // mode 3, low then high byte
  channels_[0].WriteData(0x00, 0);
  channels_[0].WriteData(0x00, 0);
  channels_[1].WriteControl(0x54, 0);  // mode 2, low byte only
  channels_[1].WriteData(18, 0);
  channels_[2].SetGate(false, 0);
  channels_[2].WriteControl(0xB6, 0);  // mode 3, low then high byte
  channels_[2].WriteData(0x33, 0);
  channels_[2].WriteData(0x05, 0);
  for (uint16_t p = 0x40; p <= kControlPort; ++p) machine.ports().Register(p, this);
  machine.ports().Register(kPortB, this);
  machine.AddTimedDevice(this);
}

void Pit::RecordSpeaker(uint64_t at) {
  SpeakerSegment s;
  if (port_b_ & kSpeakerData) {
    s = channels_[2].OutputSignal(at);
  } else {
    s.level = false;
  }
  s.start_ticks = at;
  speaker_.Record(s);
}

void Pit::Advance(uint64_t now) {
  for (size_t i = 0; i < channels_.size(); ++i) {
    PitChannel& ch = channels_[i];
    for (uint64_t at = ch.NextChange(); at <= now; at = ch.NextChange()) {
      ch.SettleTo(at);
      if (i == 2) RecordSpeaker(at);
    }
    ch.SettleTo(now);
  }
}

uint16_t Pit::CountNow(int channel) {
  uint64_t now = machine_.clock().now();
  Advance(now);
  return channels_[channel].Count(now);
}

bool Pit::OutputNow(int channel) {
  uint64_t now = machine_.clock().now();
  Advance(now);
  return channels_[channel].Output(now);
}

// Programs that time the speaker by channel 2 read its low byte in a tight loop and wait for
// bit 3 to change. In virtual time such a loop skips straight to the change (no further than
// the next event of another device). In real time emulated code is slower than the counter
// and the host can stall it, so a loop could miss a change and stretch the tone: the clock
// is held at each next change until the loop has read it.
uint8_t Pit::ReadChannel2Polled(uint64_t now) {
  PitChannel& ch = channels_[2];
  Clock& clock = machine_.clock();
  uint8_t v = ch.ReadData(now);
  const uint8_t watched = 1u << kPolledBit;
  const bool tight =
      now - last_poll_ticks_ <= kTightPollTicks && ((v ^ last_poll_value_) & watched) == 0;
  tight_polls_ = tight ? tight_polls_ + 1 : 0;
  last_poll_ticks_ = now;
  last_poll_value_ = v;
  const uint64_t change = ch.NextCountBitChange(now, kPolledBit, kPollHorizonTicks);
  if (change == kNever) return v;
  if (clock.mode() == ClockMode::kReal) {
    clock.HoldAt(change);
    return v;
  }
  if (tight_polls_ < kTightPollsBeforeSkip || !may_skip_) return v;
  uint64_t target = change;
  // The machine's next event is asked once and kept until it passes or a poll comes: nothing
  // else moves it while the loop only reads this counter and switches the speaker.
  if (!next_event_known_ || now >= next_event_) {
    next_event_ = machine_.NextEventTicks();
    next_event_known_ = true;
  }
  if (uint64_t other = next_event_; other < target) {
    target = other;
    may_skip_ = false;
  }
  if (target <= now) return v;
  clock.AdvanceTo(target);
  now = clock.now();
  Advance(now);
  tight_polls_ = 0;
  last_poll_ticks_ = now;
  // The read happens at the new time: the latch and byte flip-flop state are unchanged by
  // the first read (a live low-byte read has none), so it is read again.
  v = ch.ReadData(now);
  last_poll_value_ = v;
  return v;
}

void Pit::Update(uint64_t now) {
  may_skip_ = true;
  next_event_known_ = false;
  Advance(now);
  if (channels_[0].TakeRisingEdge()) machine_.pic().Raise(0);
}

uint64_t Pit::NextEventTicks(uint64_t now) {
  Advance(now);
  // A rising edge already passed but not yet raised is due at once.
  if (channels_[0].rising_edge_pending()) return now;
  uint64_t next = channels_[0].NextRisingEdge();
  next = std::min(next, channels_[2].NextChange());
  return std::max(next, now);
}

void Pit::WriteControl(uint8_t value, uint64_t now) {
  int select = value >> 6;
  if (select == 3) {
    // Read-back: bit 5 clear latches counts, bit 4 clear latches status, bits 1-3 select.
    for (int i = 0; i < 3; ++i) {
      if (!(value & (2 << i))) continue;
      if (!(value & 0x10)) channels_[i].LatchStatus(now);
      if (!(value & 0x20)) channels_[i].LatchCount(now);
    }
    return;
  }
  if ((value & 0x30) == 0) {
    channels_[select].LatchCount(now);
    return;
  }
  channels_[select].WriteControl(value, now);
  if (select == 2) RecordSpeaker(now);
}

uint8_t Pit::In(uint16_t port) {
  // Emulated code that keeps reading channel 0 is timing a wait, so time may skip ahead to
  // the next event (speaker loops on channel 2 skip to each change of their bit below); the
  // interpreter's own time reads wait through the machine's idle instead.
  if (port == 0x40 && machine_.InEmulation()) machine_.NoteIdlePoll();
  uint64_t now = machine_.clock().now();
  Advance(now);
  if (port == kPortB) {
    uint8_t v = port_b_ & 0x0F;
    if ((now / kRefreshTicks) & 1) v |= kRefreshToggle;
    if (channels_[2].Output(now)) v |= kOut2;
    return v;
  }
  if (port == kControlPort) return 0xFF;  // the control register cannot be read
  PitChannel& ch = channels_[port - 0x40];
  if (port == 0x42 && ch.access() == PitChannel::Access::kLow && !ch.latch_pending())
    return ReadChannel2Polled(now);
  machine_.clock().Release();
  return ch.ReadData(now);
}

void Pit::Out(uint16_t port, uint8_t value) {
  uint64_t now = machine_.clock().now();
  Advance(now);
  if (port == kPortB) {
    if (((port_b_ ^ value) & kGate2) != 0) next_event_known_ = false;
    port_b_ = value & 0x0F;
    channels_[2].SetGate((value & kGate2) != 0, now);
    RecordSpeaker(now);
    return;
  }
  machine_.clock().Release();  // the program is doing more than a speaker loop
  next_event_known_ = false;
  if (port == kControlPort) {
    WriteControl(value, now);
    return;
  }
  channels_[port - 0x40].WriteData(value, now);
  if (port == 0x42) RecordSpeaker(now);
}

}  // namespace pc
