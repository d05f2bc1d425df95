// Speaker signal arithmetic and the segment record.
#include "pc/speaker.h"

#include <algorithm>

namespace pc {
namespace {

// Position of t inside its period, for a periodic segment.
uint64_t PhaseOf(const SpeakerSegment& s, uint64_t t) {
  uint64_t p = s.period_ticks;
  if (t >= s.phase_origin) return (t - s.phase_origin) % p;
  uint64_t back = (s.phase_origin - t) % p;
  return back == 0 ? 0 : p - back;
}

// Ticks of [x, y) (phase positions, x <= y <= period) that fall in the high part [0, high).
uint64_t HighOverlap(uint64_t x, uint64_t y, uint64_t high) {
  uint64_t end = std::min(y, high);
  return end > x ? end - x : 0;
}

}  // namespace

bool SpeakerSegment::LevelAt(uint64_t t) const {
  if (kind == Kind::kLevel) return level;
  return PhaseOf(*this, t) < high_ticks;
}

uint64_t SpeakerSegment::HighTicks(uint64_t from, uint64_t to) const {
  if (to <= from) return 0;
  uint64_t n = to - from;
  if (kind == Kind::kLevel) return level ? n : 0;
  uint64_t period = period_ticks;
  uint64_t count = (n / period) * high_ticks;
  uint64_t rest = n % period;
  uint64_t p = PhaseOf(*this, from);
  if (p + rest <= period) {
    count += HighOverlap(p, p + rest, high_ticks);
  } else {
    count += HighOverlap(p, period, high_ticks) + HighOverlap(0, p + rest - period, high_ticks);
  }
  return count;
}

bool SpeakerSegment::SameSignal(const SpeakerSegment& other) const {
  if (kind != other.kind) return false;
  if (kind == Kind::kLevel) return level == other.level;
  return period_ticks == other.period_ticks && high_ticks == other.high_ticks &&
         PhaseOf(*this, other.phase_origin) == 0;
}

Speaker::Speaker() {
  pending_.push_back(current_);
}

void Speaker::Record(const SpeakerSegment& segment) {
  if (current_.SameSignal(segment)) return;
  current_ = segment;
  if (!pending_.empty() && pending_.back().start_ticks == segment.start_ticks) {
    pending_.back() = segment;  // two changes at one tick: only the later one is heard
    return;
  }
  if (pending_.size() >= kMaxPending) {
    size_t drop = pending_.size() / 2;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
  }
  pending_.push_back(segment);
}

std::vector<SpeakerSegment> Speaker::TakeSegments() {
  std::vector<SpeakerSegment> out;
  out.swap(pending_);
  return out;
}

}  // namespace pc
