// VGA ports and retrace timing.
#include "pc/video/vga.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <utility>

#include "pc/debug_log.h"

namespace pc::video {
namespace {

constexpr uint64_t kClock25 = 25175000;
constexpr uint64_t kClock28 = 28322000;
// The EGA's crystals: 14.318 MHz for the 200-line modes, 16.257 MHz for the 350-line ones.
constexpr uint64_t kClock14 = 14318180;
constexpr uint64_t kClock16 = 16257000;
// Reads of input status 1 closer together than this, with nothing changing, form a polling
// loop; after kTightReadsBeforeSkip of them the clock moves on to the next change.
constexpr uint64_t kTightPollTicks = 24;
constexpr int kTightReadsBeforeSkip = 2;
// Retrace edges are events for idle skipping while someone polled the status this recently.
constexpr uint64_t kPollingWindowTicks = 40000;

// Adapters other than the EGA and MCGA are built on the plain VGA variant.
VgaVariant VariantOf(const Profile& profile) {
  switch (profile.adapter) {
    case AdapterKind::kEga:
      return VgaVariant::kEga;
    case AdapterKind::kMcga:
      return VgaVariant::kMcga;
    default:
      return VgaVariant::kVga;
  }
}

// Display memory in KB: a VGA has at least 256 KB; an EGA 64 KB to 256 KB; an MCGA 64 KB.
uint32_t MemoryKb(const Profile& profile) {
  // Out-of-range sizes are corrected, not refused: an EGA profile with 32 KB gets 64 and one with
  // 512 KB gets 256, while a VGA has no upper limit here.
  switch (VariantOf(profile)) {
    case VgaVariant::kEga:
      return std::clamp<uint32_t>(profile.video_memory_kb, 64, 256);
    case VgaVariant::kMcga:
      return 64;
    default:
      return std::max<uint32_t>(profile.video_memory_kb, 256);
  }
}

// The EGA's switch setting for the display behind it (the low nibble of 0040:0088).
uint8_t EgaSwitches(Monitor monitor) {
  switch (monitor) {
    case Monitor::kColour:
      return 0x7;  // colour display, 80 columns
    case Monitor::kMono:
      return 0xB;  // monochrome display
    default:
      return 0x9;  // enhanced colour display, high resolution
  }
}

}  // namespace

// The buffer is rounded up to a power of two, so 300 KB would allocate 512 KB while memory_kb_
// stays 300. Members initialise in declaration order, so memory_kb_ has to be declared before
// vram_.
Vga::Vga(pc::Machine& machine, const Profile& profile)
    : machine_(machine),
      variant_(VariantOf(profile)),
      monitor_(profile.monitor),
      memory_kb_(MemoryKb(profile)),
      switches_(EgaSwitches(profile.monitor)),
      vram_(size_t(std::bit_ceil(memory_kb_)) * 1024, 0),
      dac_(profile.hicolor_dac != 0) {
  crtc_.ega = ega();
  PortBus& ports = machine.ports();
  for (uint16_t p : {0x3B4, 0x3B5, 0x3BA, 0x3D4, 0x3D5, 0x3DA}) ports.Register(p, this);
  ports.RegisterRange(0x3C0, 0x3CF, this);
  if (mcga()) {
    ports.Register(0x3D8, this);
    ports.Register(0x3D9, this);
  }
  machine.memory().AttachDevice(this);
  machine.AddTimedDevice(this);
  // The chipset is made last, when the registers, memory and standard ports it is handed already
  // exist. The pointer may be null, which is why its uses test it first.
  chipset_ = MakeChipset(profile, *this, ports);
}

Vga::~Vga() = default;

// --- full register values -------------------------------------------------------------------

uint32_t Vga::StartAddress() const {
  // The chipset supplies the bits above the CRTC's 16 and then an addend: 1234h with a high part
  // of 1 gives 11234h before the addend.
  return (crtc_.start_address() | (svga_.start_address_high << 16)) + svga_.start_address_add;
}
int Vga::Offset() const {
  return crtc_.offset() | int(svga_.offset_high << 8);
}
int Vga::DisplayEnd() const {
  return crtc_.horizontal_display_end() + svga_.display_end_high();
}
int Vga::HorizontalTotal() const {
  return crtc_.horizontal_total() + svga_.horizontal_total_high();
}
int Vga::VerticalDisplayEnd() const {
  return crtc_.vertical_display_end() + svga_.vertical_display_high();
}
int Vga::VerticalTotal() const {
  return crtc_.vertical_total() + svga_.vertical_total_high();
}
int Vga::VerticalRetraceStart() const {
  return crtc_.vertical_retrace_start() + svga_.vertical_retrace_high();
}
int Vga::LineCompare() const {
  return crtc_.line_compare() + svga_.line_compare_high();
}

// --- ports ----------------------------------------------------------------------------------

uint8_t Vga::In(uint16_t port) {
  // The status port is handled ahead of the variants because a read from the bus may move the
  // clock forward. InternalIn returns the status without doing so.
  if (port == 0x3DA || port == 0x3BA) {
    if ((port == 0x3DA) != colour_io()) return 0xFF;
    return ReadStatusFromBus();
  }
  if (ega()) return EgaIn(port);
  if (mcga()) return McgaIn(port);
  return InternalIn(port);
}

uint8_t Vga::InternalIn(uint16_t port) {
  bool colour = colour_io();
  switch (port) {
    case 0x3C0:
      return attr_.index;
    case 0x3C1: {
      // Bit 5 of the index is not part of the register number, so it is masked off here, though
      // 3C0h returns it.
      int i = attr_.index & 0x1F;
      uint8_t v = 0;
      if (i < AttributeController::kCount) return attr_.reg[size_t(i)];
      if (chipset_ && chipset_->ReadAttribute(uint8_t(i), v)) return v;
      return 0x00;
    }
    case 0x3C2:
      return 0x10;  // input status 0: switch sense (a colour display is attached)
    case 0x3C3:
      return vga_enable_;
    case 0x3C4:
      return seq_.index;
    case 0x3C5: {
      uint8_t v = 0;
      if (seq_.index < Sequencer::kCount) return seq_.reg[seq_.index];
      if (chipset_ && chipset_->ReadSequencer(seq_.index, v)) return v;
      return 0xFF;
    }
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return dac_.In(port);
    case 0x3CA:
      return feature_;
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return gc_.index;
    case 0x3CF: {
      uint8_t v = 0;
      if (gc_.index < GraphicsController::kCount) return gc_.reg[gc_.index];
      if (chipset_ && chipset_->ReadGraphics(gc_.index, v)) return v;
      return 0xFF;
    }
    case 0x3B4:
    case 0x3D4:
      // The CRTC answers at only one of its two addresses, the one colour_io() selects; the other
      // reads FFh and ignores writes.
      return (port == 0x3D4) == colour ? crtc_.index : 0xFF;
    case 0x3B5:
    case 0x3D5: {
      if ((port == 0x3D5) != colour) return 0xFF;
      uint8_t v = 0;
      if (crtc_.index < Crtc::kCount) return crtc_.reg[crtc_.index];
      if (chipset_ && chipset_->ReadCrtc(crtc_.index, v)) return v;
      return 0xFF;
    }
    case 0x3BA:
    case 0x3DA:
      if ((port == 0x3DA) != colour) return 0xFF;
      attr_.expect_data = false;
      return InputStatus1(machine_.clock().now());
    default:
      return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value) {
  if (ega())
    EgaOut(port, value);
  else if (mcga())
    McgaOut(port, value);
  else
    VgaOut(port, value);
}

void Vga::VgaOut(uint16_t port, uint8_t value) {
  bool colour = colour_io();
  switch (port) {
    case 0x3C0:
      WriteAttribute(value);
      return;
    case 0x3C2:
      if (misc_ != value) ++serial_;
      misc_ = value;
      // The chipset is told of each write, changed or not, and after misc_ holds the new value.
      if (chipset_) chipset_->MiscOutputWritten(value);
      return;
    case 0x3C3:
      vga_enable_ = value & 0x01;
      return;
    case 0x3C4:
      seq_.index = value;
      return;
    case 0x3C5:
      // The core's own registers come first, then the chipset, and a write neither accepts is
      // logged once per index. In reported_, bit 0 stands for the sequencer, bit 1 for the CRTC
      // and bit 2 for the graphics controller, so the three groups can share an index.
      if (seq_.index < Sequencer::kCount) {
        if (seq_.reg[seq_.index] != value) ++serial_;
        seq_.reg[seq_.index] = value;
      } else if ((!chipset_ || !chipset_->WriteSequencer(seq_.index, value)) &&
                 !(std::exchange(reported_[seq_.index], reported_[seq_.index] | 1) & 1)) {
        DebugLog("video", "write %02Xh to unknown sequencer register %02Xh", value, seq_.index);
      }
      return;
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      dac_.Out(port, value);
      return;
    case 0x3CE:
      gc_.index = value;
      return;
    case 0x3CF:
      if (gc_.index < GraphicsController::kCount) {
        if (gc_.reg[gc_.index] != value) ++serial_;
        gc_.reg[gc_.index] = value;
      } else if ((!chipset_ || !chipset_->WriteGraphics(gc_.index, value)) &&
                 !(std::exchange(reported_[gc_.index], reported_[gc_.index] | 4) & 4)) {
        DebugLog("video", "write %02Xh to unknown graphics register %02Xh", value, gc_.index);
      }
      return;
    case 0x3B4:
    case 0x3D4:
      if ((port == 0x3D4) == colour) crtc_.index = value;
      return;
    case 0x3B5:
    case 0x3D5:
      if ((port == 0x3D5) == colour) WriteCrtc(value);
      return;
    case 0x3BA:
    case 0x3DA:
      if ((port == 0x3DA) == colour) feature_ = value;
      return;
    default:
      return;
  }
}

void Vga::WriteAttribute(uint8_t value) {
  // Port 3C0h takes index and data in turn. A status read clears expect_data, which lets a program
  // make sure its next write is taken as an index.
  if (!attr_.expect_data) {
    // Of the index bits only bit 5 counts as a change here; selecting another register leaves
    // serial_ alone.
    if ((attr_.index ^ value) & 0x20) ++serial_;
    attr_.index = value & 0x3F;
    attr_.expect_data = true;
    return;
  }
  attr_.expect_data = false;
  int i = attr_.index & 0x1F;
  if (i >= AttributeController::kCount) {
    if (chipset_) chipset_->WriteAttribute(uint8_t(i), value);
    return;
  }
  // Palette registers 00h to 0Fh keep six bits. Masking before the comparison stops a difference
  // in the top two bits from counting as a change.
  uint8_t v = i < 0x10 ? uint8_t(value & 0x3F) : value;
  if (attr_.reg[size_t(i)] != v) ++serial_;
  attr_.reg[size_t(i)] = v;
}

void Vga::WriteCrtc(uint8_t value) {
  uint8_t i = crtc_.index;
  if (i >= Crtc::kCount) {
    if ((!chipset_ || !chipset_->WriteCrtc(i, value)) &&
        !(std::exchange(reported_[i], reported_[i] | 2) & 2))
      DebugLog("video", "write %02Xh to unknown CRTC register %02Xh", value, i);
    return;
  }
  // Registers 0-7 are write-protected by bit 7 of register 11h, except the line compare
  // bit of the overflow register.
  if (i <= 0x07 && crtc_.protect()) {
    if (i != 0x07) return;
    // Only bit 4 comes from the new value. With register 7 at 1Fh, a protected write of 00h stores
    // 0Fh.
    value = uint8_t((crtc_.reg[7] & ~0x10) | (value & 0x10));
  }
  if (crtc_.reg[i] != value) ++serial_;
  crtc_.reg[i] = value;
}

// --- timing ---------------------------------------------------------------------------------

Vga::Timing Vga::CurrentTiming() const {
  // The timing is worked out from the registers on each call, so a mode change takes effect at the
  // next query with nothing to invalidate.
  Timing t;
  if (mcga()) {
    // 31.5 kHz lines, 70 frames a second (60 with 480 lines).
    bool tall = mcga_.linear_2();
    // 25.175 MHz over 800 dots gives about 31,469 lines a second, which is about 70 frames with
    // 449 lines and 60 with 525.
    t.dot_clock_hz = kClock25;
    t.dots_per_line = 800;
    t.display_dots = 640;
    t.lines = tall ? 525 : 449;
    t.display_lines = tall ? 480 : 400;
    t.retrace_start = t.display_lines + 12;
    t.retrace_end = t.retrace_start + 2;
    return t;
  }
  if (svga_.dot_clock_hz) {
    t.dot_clock_hz = svga_.dot_clock_hz;
  } else if (ega()) {
    t.dot_clock_hz = ((misc_ >> 2) & 3) == 1 ? kClock16 : kClock14;
  } else {
    t.dot_clock_hz = ((misc_ >> 2) & 3) == 1 ? kClock28 : kClock25;
  }
  // The dot clock itself is left at full rate, so halving it is expressed as twice the dots: an
  // 8-dot character then takes 16.
  uint64_t char_dots = (seq_.eight_dot() ? 8 : 9) * (seq_.half_dot_clock() ? 2 : 1);
  // The lower limits keep every later division by dots or lines away from zero. Holding the
  // displayed part below the total leaves at least one blanked dot and line, so the status bit
  // still toggles.
  t.dots_per_line = std::max<uint64_t>(uint64_t(HorizontalTotal()) * char_dots, 16);
  t.display_dots = std::min<uint64_t>(uint64_t(DisplayEnd()) * char_dots, t.dots_per_line - 1);
  t.lines = std::max<uint64_t>(uint64_t(VerticalTotal()), 2);
  t.display_lines = std::min<uint64_t>(uint64_t(VerticalDisplayEnd()), t.lines - 1);
  t.retrace_start = uint64_t(VerticalRetraceStart()) % t.lines;
  // Only the low four bits of the end line are compared, so the length is a difference modulo 16.
  // A start of 412 and an end nibble of 14 give 2 lines; equal nibbles give 16. The end may lie
  // past t.lines, which the callers must allow for.
  uint64_t length = uint64_t(crtc_.vertical_retrace_end() - int(t.retrace_start)) & 0x0F;
  t.retrace_end = t.retrace_start + (length ? length : 16);
  return t;
}

uint64_t Vga::DotsAt(uint64_t ticks, const Timing& t) const {
  // The product is formed in 128 bits because ticks times a clock in the megahertz range can
  // outgrow 64. The result rounds down.
  return uint64_t((unsigned __int128)ticks * t.dot_clock_hz / kPitHz);
}

uint64_t Vga::TicksAt(uint64_t dots, const Timing& t) const {
  unsigned __int128 n = (unsigned __int128)dots * kPitHz;
  // Rounding up is the counterpart of DotsAt rounding down: converting the tick back yields at
  // least the requested dot, so an edge has been reached at the tick returned.
  return uint64_t((n + t.dot_clock_hz - 1) / t.dot_clock_hz);
}

bool Vga::InVerticalRetrace(uint64_t now) const {
  Timing t = CurrentTiming();
  uint64_t line = DotsAt(now, t) / t.dots_per_line % t.lines;
  return line >= t.retrace_start ? line < t.retrace_end : line + t.lines < t.retrace_end;
}

uint8_t Vga::InputStatus1(uint64_t now) const {
  Timing t = CurrentTiming();
  uint64_t pos = DotsAt(now, t) % (t.dots_per_line * t.lines);
  uint64_t line = pos / t.dots_per_line, x = pos % t.dots_per_line;
  bool retrace = line >= t.retrace_start ? line < t.retrace_end : line + t.lines < t.retrace_end;
  bool blank = line >= t.display_lines || x >= t.display_dots;
  uint8_t v = uint8_t((blank ? 0x01 : 0) | (retrace ? 0x08 : 0));
  return chipset_ ? chipset_->InputStatus1(v) : v;
}

// The first clock tick after `now` at which bit 0 or bit 3 of input status 1 changes.
uint64_t Vga::NextStatusChange(uint64_t now) const {
  Timing t = CurrentTiming();
  uint64_t dots = DotsAt(now, t);
  uint64_t frame_dots = t.dots_per_line * t.lines;
  uint64_t frame = dots - dots % frame_dots;
  uint64_t pos = dots % frame_dots;
  uint64_t line = pos / t.dots_per_line, x = pos % t.dots_per_line;
  std::vector<uint64_t> edges;
  auto at_line = [&](uint64_t l) { return frame + l * t.dots_per_line; };
  // The start of the next frame's retrace is always later than now, so the search below finds at
  // least one edge.
  for (uint64_t l : {t.retrace_start, t.retrace_end, t.retrace_start + t.lines,
                     t.retrace_end % t.lines + t.lines})
    edges.push_back(at_line(l));
  if (line < t.display_lines) {
    edges.push_back(x < t.display_dots
                        ? at_line(line) + t.display_dots
                        : (line + 1 < t.display_lines ? at_line(line + 1) : at_line(t.lines)));
  } else {
    edges.push_back(at_line(t.lines));
  }
  uint64_t best = UINT64_MAX;
  for (uint64_t e : edges)
    if (e > dots) best = std::min(best, e);
  return TicksAt(best, t);
}

uint8_t Vga::ReadStatusFromBus() {
  Clock& clock = machine_.clock();
  uint64_t now = clock.now();
  uint8_t v = InputStatus1(now);
  attr_.expect_data = false;
  // A read counts only if it is close to the previous one and sees the same value. Starting from a
  // count of 0, the second such read after it is the first that may skip.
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
  // Stopping at another device's event also clears may_skip_, and further reads cannot move the
  // clock until Update sets it again.
  if (other < target) {
    target = other;
    may_skip_ = false;
  }
  if (target <= now) return v;
  // In real-time mode the host sleeps until the moment the target stands for, so the jump does not
  // run ahead of the wall clock.
  if (clock.mode() == ClockMode::kReal) std::this_thread::sleep_until(clock.HostTimeOf(target));
  clock.AdvanceTo(target);
  now = clock.now();
  v = InputStatus1(now);
  tight_status_reads_ = 0;
  last_status_ticks_ = now;
  last_status_ = v;
  return v;
}

void Vga::Update(uint64_t now) {
  may_skip_ = true;
  if (attr_.graphics()) return;
  // Text modes blink: the cursor every 16 frames, blinking characters every 32.
  Timing t = CurrentTiming();
  uint64_t frames = DotsAt(now, t) / (t.dots_per_line * t.lines);
  // Comparing groups of eight frames catches each half period of the cursor, such as the step from
  // frame 7 to 8, even if several frames passed since the last update.
  if ((frames >> 3) != (blink_frames_ >> 3) && BlinkVisible()) ++serial_;
  blink_frames_ = frames;
}

// Retrace edges are events only while a program polls the status port, so that idle waits
// elsewhere skip straight to their own events.
uint64_t Vga::NextEventTicks(uint64_t now) {
  // The polled_ flag covers the time before the first status read, when last_status_ticks_ does
  // not yet describe one.
  if (!polled_ || now - last_status_ticks_ >= kPollingWindowTicks) return kNever;
  Timing t = CurrentTiming();
  uint64_t dots = DotsAt(now, t);
  uint64_t frame = dots - dots % (t.dots_per_line * t.lines);
  uint64_t next = kNever;
  // Only retrace edges are reported, not the blanking of each line, which keeps this to a few
  // events per frame. The next frame's start covers the time after this frame's retrace.
  for (uint64_t l : {t.retrace_start, t.retrace_end, t.retrace_start + t.lines}) {
    uint64_t e = frame + l * t.dots_per_line;
    if (e > dots) next = std::min(next, TicksAt(e, t));
  }
  return next;
}

uint64_t Vga::NextBlinkTicks(uint64_t now) const {
  if (attr_.graphics() || !BlinkVisible()) return kNever;
  Timing t = CurrentTiming();
  uint64_t blink_dots = t.dots_per_line * t.lines * 8;
  // This finds the next multiple of eight frames, the same boundary Update tests: anywhere in
  // frame 13 the result is the start of frame 16.
  return TicksAt((DotsAt(now, t) / blink_dots + 1) * blink_dots, t);
}

}  // namespace pc::video
