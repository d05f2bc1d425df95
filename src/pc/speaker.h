// The PC speaker's input signal, recorded for the host as a list of segments in clock time.
// The speaker sees timer channel 2's output ANDed with the speaker-data bit of port 61h. A
// running square wave is one segment (its period and phase), not one entry per edge, so the
// host can render the signal exactly at any tick: a WAV file sample by sample, or live audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// One stretch of the speaker signal, from start_ticks until the start of the next segment.
struct SpeakerSegment {
  enum class Kind : uint8_t {
    kLevel,     // a constant level
    kPeriodic,  // repeats every period_ticks: high for high_ticks, then low for the rest
  };
  uint64_t start_ticks = 0;
  Kind kind = Kind::kLevel;
  bool level = false;         // kLevel
  uint32_t period_ticks = 0;  // kPeriodic, at least 2
  uint32_t high_ticks = 0;    // kPeriodic, 1 to period_ticks - 1
  uint64_t phase_origin = 0;  // kPeriodic: a clock time at which a period begins (going high)

  // The level at clock time t (t need not lie inside the segment: the description is applied).
  bool LevelAt(uint64_t t) const;
  // The number of ticks in [from, to) at which the level is high: dividing by (to - from) gives
  // the exact mean level over a sample's span, a box-filtered sample free of aliasing jitter.
  uint64_t HighTicks(uint64_t from, uint64_t to) const;
  // Whether two segments describe the same signal (start times aside).
  bool SameSignal(const SpeakerSegment& other) const;
};

// The record of the speaker signal. Segments come in non-decreasing start order; the first one
// starts at clock time 0. A segment that starts at the same tick as the one before it replaces
// it. A segment's start can lie slightly before the clock time at which it was recorded (a
// reload that fell due between two polls), never before an earlier segment's.
//
// Host use: call TakeSegments() at each poll point (HostHooks::OnPoll); keep the last segment
// of the previous take, as it goes on until its successor starts; render up to the clock time
// of the latest take. Without a taker the record keeps at most kMaxPending segments, dropping
// the oldest.
class Speaker {
 public:
  static constexpr size_t kMaxPending = 1 << 16;

  Speaker();

  // Appends a segment unless it describes the signal already playing.
  void Record(const SpeakerSegment& segment);
  // The segments recorded since the last call, in order.
  std::vector<SpeakerSegment> TakeSegments();
  // The segment in force since the last change.
  const SpeakerSegment& current() const { return current_; }
  bool LevelAt(uint64_t t) const { return current_.LevelAt(t); }
  uint64_t dropped_segments() const { return dropped_; }

 private:
  std::vector<SpeakerSegment> pending_;
  SpeakerSegment current_;
  uint64_t dropped_ = 0;
};

}  // namespace pc
