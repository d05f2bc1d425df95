// Sample rendering of the speaker record.
#include "host/speaker_synth.h"

#include <algorithm>
#include <cmath>

#include "pc/clock.h"

namespace host {
namespace {

constexpr double kAmplitude = 16000.0;    // full speaker swing, before the high-pass
constexpr double kHighPassPole = 0.9995;  // about 3.5 Hz at 44.1 kHz

}  // namespace

SpeakerSynth::SpeakerSynth(int rate_hz) : rate_hz_(rate_hz) {
  segments_.push_back(pc::SpeakerSegment{});
}

uint64_t SpeakerSynth::SampleStart(uint64_t n) const {
  // n * kPitHz / rate without overflow for any run length a host sees.
  uint64_t rate = uint64_t(rate_hz_);
  return (n / rate) * pc::kPitHz + (n % rate) * pc::kPitHz / rate;
}

void SpeakerSynth::Add(const std::vector<pc::SpeakerSegment>& segments) {
  for (pc::SpeakerSegment s : segments) {
    // A change never reaches back before what is in force (already rendered time).
    uint64_t floor_ticks = std::max(segments_.back().start_ticks, SampleStart(next_sample_));
    s.start_ticks = std::max(s.start_ticks, floor_ticks);
    if (s.start_ticks == segments_.back().start_ticks) {
      segments_.back() = s;  // two changes at one tick: the later one is heard
    } else {
      segments_.push_back(s);
    }
  }
}

uint64_t SpeakerSynth::HighTicks(uint64_t from, uint64_t to) {
  // Drop segments that ended before this span.
  while (segments_.size() > 1 && segments_[1].start_ticks <= from) segments_.pop_front();
  uint64_t high = 0;
  for (size_t i = 0; i < segments_.size(); ++i) {
    uint64_t start = std::max(from, segments_[i].start_ticks);
    uint64_t end = i + 1 < segments_.size() ? std::min(to, segments_[i + 1].start_ticks) : to;
    if (start >= to) break;
    if (end > start) high += segments_[i].HighTicks(start, end);
  }
  return high;
}

int16_t SpeakerSynth::RenderSample() {
  uint64_t from = SampleStart(next_sample_);
  uint64_t to = SampleStart(next_sample_ + 1);
  ++next_sample_;
  double in = to > from ? kAmplitude * double(HighTicks(from, to)) / double(to - from) : 0.0;
  double out = in - last_in_ + kHighPassPole * last_out_;
  last_in_ = in;
  last_out_ = out;
  return int16_t(std::clamp(std::lround(out), -32767L, 32767L));
}

void SpeakerSynth::RenderUntil(uint64_t until_ticks, std::vector<int16_t>& out) {
  while (SampleStart(next_sample_ + 1) <= until_ticks) out.push_back(RenderSample());
}

bool SpeakerSynth::Settled() const {
  if (segments_.size() != 1 || segments_[0].kind != pc::SpeakerSegment::Kind::kLevel) return false;
  double in = segments_[0].level ? kAmplitude : 0.0;
  return last_in_ == in && std::abs(last_out_) < 0.5;
}

void SpeakerSynth::RenderCount(size_t count, std::vector<int16_t>& out) {
  if (Settled()) {
    out.insert(out.end(), count, int16_t{0});
    next_sample_ += count;
    return;
  }
  for (size_t i = 0; i < count; ++i) out.push_back(RenderSample());
}

void SpeakerSynth::SkipTo(uint64_t ticks) {
  uint64_t n = ticks / pc::kPitHz * uint64_t(rate_hz_) +
               (ticks % pc::kPitHz) * uint64_t(rate_hz_) / pc::kPitHz;
  if (n > next_sample_) next_sample_ = n;
  HighTicks(SampleStart(next_sample_), SampleStart(next_sample_));
}

}  // namespace host
