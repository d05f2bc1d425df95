// Frame timing, status polling, blink phase and text glyphs of the 6845-based cards.
#include "pc/video/crt_card.h"

#include <algorithm>
#include <thread>

#include "pc/video/rom_fonts.h"

namespace pc::video {
namespace {

// Reads of the status port closer together than this, with nothing changing, form a polling
// loop; after kTightReadsBeforeSkip of them the clock moves on to the next change.
constexpr uint64_t kTightPollTicks = 24;
constexpr int kTightReadsBeforeSkip = 2;
// Retrace edges are events for idle skipping while someone polled the status this recently.
constexpr uint64_t kPollingWindowTicks = 40000;
// The 6845 holds vertical sync for 16 scan lines.
constexpr uint64_t kVsyncLines = 16;

}  // namespace

uint32_t IrgbColour(int irgb) {
  irgb &= 0x0F;
  if (irgb == 6) return PackRgba(0xAA, 0x55, 0x00);
  uint8_t lo = (irgb & 8) ? 0x55 : 0x00, hi = uint8_t(lo + 0xAA);
  return PackRgba((irgb & 4) ? hi : lo, (irgb & 2) ? hi : lo, (irgb & 1) ? hi : lo);
}

uint32_t Rgb64Colour(int v) {
  auto level = [&](int two_thirds, int one_third) {
    return uint8_t(((v >> two_thirds) & 1) * 0xAA + ((v >> one_third) & 1) * 0x55);
  };
  return PackRgba(level(2, 5), level(1, 4), level(0, 3));
}

void CrtCard::CrtcOut(uint16_t port, uint8_t value) {
  if (!(port & 1)) {
    crtc_.index = value;
    return;
  }
  if (crtc_.Write(value)) ++serial_;
}

uint8_t CrtCard::CrtcIn(uint16_t port) const {
  return (port & 1) ? crtc_.Read() : 0xFF;
}

CrtCard::Timing CrtCard::CurrentTiming() const {
  Timing t;
  t.char_clock_hz = std::max<uint64_t>(CharClockHz(), 1);
  t.chars_per_line = uint64_t(crtc_.horizontal_total());
  t.display_chars = std::max<uint64_t>(uint64_t(crtc_.displayed_columns()), 1);
  t.lines = uint64_t(crtc_.total_lines());
  t.display_lines = std::max<uint64_t>(uint64_t(crtc_.displayed_lines()), 1);
  t.vsync_start = uint64_t(crtc_.vsync_line()) % t.lines;
  t.vsync_end = t.vsync_start + kVsyncLines;
  return t;
}

uint64_t CrtCard::DotsAt(uint64_t ticks, const Timing& t) const {
  return uint64_t((unsigned __int128)ticks * t.char_clock_hz / kPitHz);
}

uint64_t CrtCard::TicksAt(uint64_t chars, const Timing& t) const {
  unsigned __int128 n = (unsigned __int128)chars * kPitHz;
  return uint64_t((n + t.char_clock_hz - 1) / t.char_clock_hz);
}

void CrtCard::Beam(uint64_t now, bool& blank, bool& vsync) const {
  Timing t = CurrentTiming();
  uint64_t pos = DotsAt(now, t) % (t.chars_per_line * t.lines);
  uint64_t line = pos / t.chars_per_line, x = pos % t.chars_per_line;
  vsync = line >= t.vsync_start ? line < t.vsync_end : line + t.lines < t.vsync_end;
  blank = line >= t.display_lines || x >= t.display_chars;
}

bool CrtCard::InVerticalRetrace(uint64_t now) const {
  bool blank, vsync;
  Beam(now, blank, vsync);
  return vsync;
}

// The first clock tick after `now` at which display enable or vertical retrace changes.
uint64_t CrtCard::NextStatusChange(uint64_t now) const {
  Timing t = CurrentTiming();
  uint64_t dots = DotsAt(now, t);
  uint64_t frame_dots = t.chars_per_line * t.lines;
  uint64_t frame = dots - dots % frame_dots;
  uint64_t pos = dots % frame_dots;
  uint64_t line = pos / t.chars_per_line, x = pos % t.chars_per_line;
  auto at_line = [&](uint64_t l) { return frame + l * t.chars_per_line; };
  uint64_t edges[5] = {at_line(t.vsync_start), at_line(t.vsync_end),
                       at_line(t.vsync_start + t.lines), at_line(t.vsync_end % t.lines + t.lines),
                       at_line(t.lines)};
  uint64_t best = UINT64_MAX;
  for (uint64_t e : edges)
    if (e > dots) best = std::min(best, e);
  if (line < t.display_lines) {
    uint64_t e = x < t.display_chars ? at_line(line) + t.display_chars : at_line(line + 1);
    if (e > dots) best = std::min(best, e);
  }
  return TicksAt(best, t);
}

uint8_t CrtCard::PollStatus(uint8_t (*bits)(const CrtCard&, bool blank, bool vsync)) {
  Clock& clock = machine_.clock();
  uint64_t now = clock.now();
  bool blank, vsync;
  Beam(now, blank, vsync);
  uint8_t v = bits(*this, blank, vsync);
  if (now - last_status_ticks_ <= kTightPollTicks && v == last_status_)
    ++tight_status_reads_;
  else
    tight_status_reads_ = 0;
  last_status_ticks_ = now;
  last_status_ = v;
  polled_ = true;
  if (tight_status_reads_ < kTightReadsBeforeSkip || !may_skip_) return v;
  // A polling loop: go to the next change, but no further than the next event of another
  // device, which must be brought up to date before time moves on again.
  uint64_t target = NextStatusChange(now);
  uint64_t other = machine_.NextEventTicks();
  if (other < target) {
    target = other;
    may_skip_ = false;
  }
  if (target <= now) return v;
  if (clock.mode() == ClockMode::kReal) std::this_thread::sleep_until(clock.HostTimeOf(target));
  clock.AdvanceTo(target);
  now = clock.now();
  Beam(now, blank, vsync);
  v = bits(*this, blank, vsync);
  tight_status_reads_ = 0;
  last_status_ticks_ = now;
  last_status_ = v;
  return v;
}

void CrtCard::Update(uint64_t now) {
  may_skip_ = true;
  if (!TextShown()) return;
  // Text blinks: the cursor every 16 frames, blinking characters every 32.
  Timing t = CurrentTiming();
  uint64_t frames = DotsAt(now, t) / (t.chars_per_line * t.lines);
  if ((frames >> 3) != (blink_frames_ >> 3)) ++serial_;
  blink_frames_ = frames;
}

uint64_t CrtCard::NextEventTicks(uint64_t now) {
  if (!polled_ || now - last_status_ticks_ >= kPollingWindowTicks) return kNever;
  Timing t = CurrentTiming();
  uint64_t dots = DotsAt(now, t);
  uint64_t frame = dots - dots % (t.chars_per_line * t.lines);
  uint64_t next = kNever;
  for (uint64_t l : {t.vsync_start, t.vsync_end, t.vsync_start + t.lines}) {
    uint64_t e = frame + l * t.chars_per_line;
    if (e > dots) next = std::min(next, TicksAt(e, t));
  }
  return next;
}

uint64_t CrtCard::NextBlinkTicks(uint64_t now) const {
  if (!TextShown()) return kNever;
  Timing t = CurrentTiming();
  uint64_t blink = t.chars_per_line * t.lines * 8;
  return TicksAt((DotsAt(now, t) / blink + 1) * blink, t);
}

uint8_t CrtCard::GlyphRow(uint8_t ch, int row, int height) {
  if (row < 0) return 0;
  if (height <= 8) return row < 8 ? RomFont8x8()[size_t(ch) * 8 + size_t(row)] : 0;
  if (height <= 15) return row < 14 ? RomFont8x14()[size_t(ch) * 14 + size_t(row)] : 0;
  return row < 16 ? RomFont8x16()[size_t(ch) * 16 + size_t(row)] : 0;
}

}  // namespace pc::video
