// Turns the speaker's recorded signal into audio samples: each sample is the exact mean level
// of the signal over its span of clock time (box-filtered), then a DC-blocking high-pass like
// the speaker's own coupling, so a held level is silence and tones start without a jump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/speaker.h"

namespace host {

inline constexpr int kAudioRateHz = 44100;

class SpeakerSynth {
 public:
  explicit SpeakerSynth(int rate_hz = kAudioRateHz);

  // Appends segments in the speaker record's order.
  void Add(const std::vector<pc::SpeakerSegment>& segments);
  // Appends the samples whose spans end at or before `until_ticks`.
  void RenderUntil(uint64_t until_ticks, std::vector<int16_t>& out);
  // Appends exactly `count` samples, continuing the signal.
  void RenderCount(size_t count, std::vector<int16_t>& out);
  // Moves the render position to the sample covering `ticks` without producing output
  // (used when live audio falls far behind the clock).
  void SkipTo(uint64_t ticks);

  // Nothing is playing: one constant level in force and the high-pass settled at zero, so
  // every further sample is 0 until a segment is added.
  bool Settled() const;

  uint64_t next_sample() const { return next_sample_; }
  // Clock time at which sample n begins.
  uint64_t SampleStart(uint64_t n) const;
  int rate_hz() const { return rate_hz_; }

 private:
  int16_t RenderSample();
  uint64_t HighTicks(uint64_t from, uint64_t to);

  int rate_hz_;
  std::deque<pc::SpeakerSegment> segments_;  // the first is in force at the render position
  uint64_t next_sample_ = 0;
  double last_in_ = 0;
  double last_out_ = 0;
};

}  // namespace host
