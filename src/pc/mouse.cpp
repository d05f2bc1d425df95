// The int 33h services, the mouse's interrupt, and the event routine's call.
#include "pc/mouse.h"

#include <algorithm>
#include <cstdio>

#include "pc/bios/bios_data_area.h"
#include "pc/debug_log.h"
#include "pc/machine.h"
#include "pc/pic.h"

namespace pc {
namespace {

namespace bda = bios::bda;

// Specific end-of-interrupt command of the 8259 interrupt controller. Its low three bits name the
// line that is finished, which Interrupt ORs in.
constexpr uint8_t kSpecificEoi = 0x60;
// Reports waiting for the interrupt; more are merged into the last (motion adds up).
constexpr size_t kMaxReports = 64;
// Also the bound for the button index in functions 05h and 06h, so it must not exceed the size of
// counts_.
constexpr uint16_t kButtonCount = 3;
constexpr uint16_t kDriverVersion = 0x0800;
constexpr uint8_t kTypePs2 = 4;

// The virtual screen's height for a BIOS mode: text modes 8 per row, graphics modes their own.
int VirtualHeight(int mode, int rows) {
  // Mode 3 with 50 rows gives 400 and with 25 rows 200. Modes 04h to 0Eh (except 07h) and 13h fall
  // through to 200.
  switch (mode) {
    case 0x0F:
    case 0x10:
      return 350;
    case 0x11:
    case 0x12:
      return 480;
    default:
      if (mode <= 3 || mode == 7) return 8 * rows;
      return 200;
  }
}

}  // namespace

MouseDriver::MouseDriver(Machine& machine)
    : machine_(machine),
      cursor_(machine.memory(), machine.ports(), machine.profile().adapter == AdapterKind::kVga) {
  const FarPtr service =
      machine.AddTrap("int 33h mouse", TrapReturn::kInterrupt, [this](Regs& r) { Service(r); });
  // The entry in the driver's own segment, as a resident driver's would be.
  Memory& m = machine.memory();
  // Five bytes at offset 0: the opcode, then offset and segment, low bytes first. The event
  // routine's stack grows down from kStackTop in the same segment, which leaves it 251 bytes above
  // this jump.
  const uint32_t base = FarPtr{kSegment, 0}.Linear();
  m.Write8(base, 0xEA);  // JMP FAR service
  m.Write16(base + 1, service.off);
  m.Write16(base + 3, service.seg);
  machine.SetVector(0x33, FarPtr{kSegment, 0});
  machine.SetVector(
      kVector, machine.AddTrap("IRQ 12 mouse", TrapReturn::kIret, [this](Regs&) { Interrupt(); }));
  // Takes the mode and row count from the BIOS data area, so the virtual screen matches whatever
  // mode is set when the driver is built.
  Reset();
}

// --- the host's mouse --------------------------------------------------------------------

void MouseDriver::Queue(const Report& report) {
  // Motion waiting for the interrupt adds up, as a mouse's counters do between packets.
  if (!reports_.empty() && report.motion) {
    // Only the newest report can absorb motion, so a move, a press and another move stay three
    // reports in that order. The button mask needs no merging: SetButton queues its own report for
    // each change, so two adjacent motion reports carry the same buttons.
    Report& last = reports_.back();
    if (last.motion && last.absolute == report.absolute) {
      last.x = report.x;
      last.y = report.y;
      last.dx += report.dx;
      last.dy += report.dy;
      machine_.pic().Raise(kIrq);
      return;
    }
  }
  // Each report holds the whole button mask, not a change, so the next one applied still brings
  // buttons_ up to date after a loss.
  if (reports_.size() >= kMaxReports) reports_.pop_front();  // the oldest is lost
  reports_.push_back(report);
  machine_.pic().Raise(kIrq);
}

void MouseDriver::MoveBy(int dx_mickeys, int dy_mickeys) {
  Report r;
  r.dx = dx_mickeys;
  r.dy = dy_mickeys;
  r.buttons = reported_buttons_;
  Queue(r);
}

void MouseDriver::MoveToDisplay(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Report r;
  r.absolute = true;
  // Widened to 64 bits so the product cannot overflow an int. Pixel 160 of a 320-wide display
  // becomes 320. Clamping waits for Apply, which uses the ranges in force at interrupt time.
  r.x = static_cast<int>(int64_t{x} * screen_width_ / width);
  r.y = static_cast<int>(int64_t{y} * screen_height_ / height);
  r.buttons = reported_buttons_;
  Queue(r);
}

void MouseDriver::MoveByDisplay(double dx, double dy, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Display pixels become virtual pixels, then mickeys at the current ratio. On a 1280-wide
  // display at 8 mickeys per 8 pixels, one pixel is half a mickey: the first call sends nothing,
  // the second sends 1.
  host_mickeys_x_ += dx * screen_width_ / width * mickeys_x_ / 8;
  host_mickeys_y_ += dy * screen_height_ / height * mickeys_y_ / 8;
  // The cast truncates toward zero and the remainder keeps its sign, so -1.5 sends -1 and leaves
  // -0.5 for the next motion.
  const int mx = static_cast<int>(host_mickeys_x_), my = static_cast<int>(host_mickeys_y_);
  host_mickeys_x_ -= mx;
  host_mickeys_y_ -= my;
  if (mx != 0 || my != 0) MoveBy(mx, my);
}

void MouseDriver::SetButton(int button, bool pressed) {
  if (button < 1 || button > 3) return;
  // host numbering 1 left, 2 right, 3 middle is the driver's bit order
  const uint16_t bit = static_cast<uint16_t>(1u << (button - 1));
  reported_buttons_ = pressed ? (reported_buttons_ | bit) : (reported_buttons_ & ~bit);
  Report r;
  // Keeps the report out of merging. With absolute left false and no mickeys, Apply changes the
  // buttons without treating x = 0, y = 0 as a position.
  r.motion = false;
  r.buttons = reported_buttons_;
  Queue(r);
}

// --- interrupt time ----------------------------------------------------------------------

void MouseDriver::Interrupt() {
  Pic& pic = machine_.pic();
  // Must precede the reports, so that they are clamped to the ranges of the mode now on screen.
  FollowMode();
  while (!reports_.empty()) {
    // Copied and removed before Apply, because Apply may run the program's event routine and the
    // queue can change meanwhile.
    Report report = reports_.front();
    reports_.pop_front();
    Apply(report);
  }
  pic.Out(0xA0, static_cast<uint8_t>(kSpecificEoi | (kIrq - 8)));
  pic.Out(0x20, kSpecificEoi | 2);
}

void MouseDriver::Apply(const Report& report) {
  uint16_t condition = 0;
  const int old_x = x_, old_y = y_;
  int mickeys_x = 0, mickeys_y = 0;
  if (report.absolute) {
    x_ = report.x;
    y_ = report.y;
    ClampPosition();
    // Derived from the clamped move, so pushing against a range limit yields no mickeys. At the
    // default ratios 10 pixels right give 10 mickeys and 10 down give 20.
    mickeys_x = (x_ - old_x) * mickeys_x_ / 8;
    mickeys_y = (y_ - old_y) * mickeys_y_ / 8;
  } else {
    mickeys_x = report.dx;
    mickeys_y = report.dy;
    // mickeys to pixels at the ratio of function 0Fh, keeping the fraction
    if (mickeys_x_ != 0) {
      residue_x_ += mickeys_x * 8;
      x_ += residue_x_ / mickeys_x_;
      residue_x_ %= mickeys_x_;
    }
    if (mickeys_y_ != 0) {
      // At the default 16, 3 mickeys add 24: one pixel, with 8 left over. One more mickey makes 16
      // and gives the next pixel. Division and remainder both truncate toward zero, so upward
      // motion works alike.
      residue_y_ += mickeys_y * 8;
      y_ += residue_y_ / mickeys_y_;
      residue_y_ %= mickeys_y_;
    }
    ClampPosition();
  }
  // Mickeys alone count as movement, so relative motion still raises the event when the pointer is
  // stuck at a range limit.
  if (mickeys_x != 0 || mickeys_y != 0 || x_ != old_x || y_ != old_y) condition |= kMoved;
  // These counters wrap at 16 bits. Function 0Bh and Reset clear the motion pair, while the raw
  // pair runs on through both.
  motion_x_ = static_cast<int16_t>(motion_x_ + mickeys_x);
  motion_y_ = static_cast<int16_t>(motion_y_ + mickeys_y);
  raw_x_ = static_cast<int16_t>(raw_x_ + mickeys_x);
  raw_y_ = static_cast<int16_t>(raw_y_ + mickeys_y);

  // Going from mask 1 to 3 leaves bit 2 set: only the right button is counted, and its condition
  // bit is 1 << 3, kRightPressed.
  const uint16_t changed = buttons_ ^ report.buttons;
  for (int b = 0; b < 3; ++b) {
    const uint16_t bit = static_cast<uint16_t>(1u << b);
    if (!(changed & bit)) continue;
    ButtonCounts& c = counts_[size_t(b)];
    // condition bits: left press 1, release 2; right 3, 4; middle 5, 6
    if (report.buttons & bit) {
      ++c.presses;
      c.press_x = static_cast<int16_t>(x_);
      c.press_y = static_cast<int16_t>(y_);
      condition |= static_cast<uint16_t>(1u << (1 + 2 * b));
    } else {
      ++c.releases;
      c.release_x = static_cast<int16_t>(x_);
      c.release_y = static_cast<int16_t>(y_);
      condition |= static_cast<uint16_t>(1u << (2 + 2 * b));
    }
  }
  buttons_ = report.buttons;
  if (condition & kMoved) UpdateCursor();
  // Comes last, so the routine sees the new position, buttons and counters, both in its registers
  // and through int 33h.
  if (condition & event_mask_) CallEventRoutine(condition);
}

void MouseDriver::CallEventRoutine(uint16_t condition) {
  // Each call starts at kStackTop, so a nested one would overwrite the stack of the routine still
  // running. Conditions arising meanwhile are not delivered later, though Apply still records
  // their position and counts.
  if (in_event_routine_ || event_routine_.IsNull()) return;
  in_event_routine_ = true;
  Regs r;
  // Only the events asked for are passed: condition 03h under mask 02h arrives as 02h.
  r.set_ax(static_cast<uint16_t>(condition & event_mask_));
  r.set_bx(buttons_);
  r.set_cx(static_cast<uint16_t>(x_));
  r.set_dx(static_cast<uint16_t>(y_));
  r.set_si(static_cast<uint16_t>(raw_x_));
  r.set_di(static_cast<uint16_t>(raw_y_));
  r.ds = kSegment;
  r.es = kSegment;
  r.ss = kSegment;
  r.set_sp(kStackTop);
  r.flags = 0x0002;  // interrupts stay disabled unless the routine enables them
  RunResult result = machine_.CallFar(event_routine_, {}, r, 50'000'000);
  // A failure is only printed. The routine stays installed and is called again at the next
  // matching event.
  if (!result.ok() && result.status != RunStatus::kTerminated)
    std::fprintf(stderr, "kesto: mouse event routine %04X:%04X failed: %s\n", event_routine_.seg,
                 event_routine_.off, result.message.c_str());
  in_event_routine_ = false;
}

// --- state -------------------------------------------------------------------------------

void MouseDriver::ClampPosition() {
  // std::clamp requires the minimum not to exceed the maximum; functions 07h and 08h swap their
  // limits to keep that true.
  x_ = std::clamp(x_, min_x_, max_x_);
  y_ = std::clamp(y_, min_y_, max_y_);
}

void MouseDriver::UpdateCursor() {
  if (cursor_level_ >= 0) {
    cursor_.Draw(x_, y_);
  } else if (cursor_.drawn()) {
    cursor_.Erase();
  }
}

void MouseDriver::FollowMode() {
  const int mode = machine_.memory().Read8(bda::At(bda::kVideoMode)) & 0x7F;
  if (mode == mode_) return;
  // Forget, not Erase: the saved bytes belong to the old mode's screen and would land as stray
  // data in the new one. Ratios, counts and the event routine survive a mode change.
  cursor_.Forget();
  cursor_level_ = -1;
  ResetScreen();
}

void MouseDriver::ResetScreen() {
  Memory& m = machine_.memory();
  const int mode = m.Read8(bda::At(bda::kVideoMode)) & 0x7F;
  mode_ = mode;
  // The BIOS stores the row count less one, 24 for 25 lines. A stored 0 is taken as 25 lines.
  const int rows = m.Read8(bda::At(bda::kVideoRows)) + 1;
  screen_width_ = 640;
  screen_height_ = VirtualHeight(mode, rows > 1 ? rows : 25);
  min_x_ = 0;
  max_x_ = screen_width_ - 1;
  min_y_ = 0;
  max_y_ = screen_height_ - 1;
  x_ = screen_width_ / 2;
  y_ = screen_height_ / 2;
  residue_x_ = residue_y_ = 0;
}

// Leaves the pressed buttons, the raw counters and reports still queued as they are.
void MouseDriver::Reset() {
  if (cursor_.drawn()) cursor_.Erase();
  cursor_.ResetShapes();
  ResetScreen();
  cursor_level_ = -1;
  counts_ = {};
  motion_x_ = motion_y_ = 0;
  mickeys_x_ = 8;
  mickeys_y_ = 16;
  event_mask_ = 0;
  event_routine_ = FarPtr{};
}

// --- int 33h -----------------------------------------------------------------------------

void MouseDriver::Service(Regs& r) {
  // Kept aside because functions 05h and 06h overwrite AX before they test which of the two was
  // called.
  const uint16_t function = r.ax();
  // Runs before every function, so none of them erases or redraws a cursor that was saved under an
  // earlier mode.
  FollowMode();
  switch (function) {
    case 0x00:  // reset and status
    case 0x21:  // software reset
      Reset();
      r.set_ax(0xFFFF);
      r.set_bx(kButtonCount);
      break;
    case 0x01:  // show cursor
      // The level never rises above 0, so extra shows do not pile up. Hides do: after two of them
      // the level is -2 and two shows are needed.
      if (cursor_level_ < 0 && ++cursor_level_ == 0) UpdateCursor();
      break;
    case 0x02:  // hide cursor
      if (cursor_level_-- == 0) UpdateCursor();
      break;
    case 0x03:  // position and buttons
      r.set_bx(buttons_);
      r.set_cx(static_cast<uint16_t>(x_));
      r.set_dx(static_cast<uint16_t>(y_));
      break;
    case 0x04:  // set position
      x_ = static_cast<int16_t>(r.cx());
      y_ = static_cast<int16_t>(r.dx());
      residue_x_ = residue_y_ = 0;
      ClampPosition();
      UpdateCursor();
      break;
    case 0x05:    // press data of button BX
    case 0x06: {  // release data
      const uint16_t button = r.bx();
      r.set_ax(buttons_);
      // An unknown button still returns the button mask in AX and a count of 0, with CX and DX
      // untouched.
      if (button >= kButtonCount) {
        r.set_bx(0);
        break;
      }
      ButtonCounts& c = counts_[button];
      if (function == 0x05) {
        r.set_bx(c.presses);
        r.set_cx(static_cast<uint16_t>(c.press_x));
        r.set_dx(static_cast<uint16_t>(c.press_y));
        c.presses = 0;
      } else {
        r.set_bx(c.releases);
        r.set_cx(static_cast<uint16_t>(c.release_x));
        r.set_dx(static_cast<uint16_t>(c.release_y));
        c.releases = 0;
      }
      break;
    }
    case 0x07:    // horizontal range
    case 0x08: {  // vertical range
      int low = static_cast<int16_t>(r.cx()), high = static_cast<int16_t>(r.dx());
      // CX = 200 and DX = 100 give the range 100 to 200. Limits are signed and are not cut to the
      // screen.
      if (low > high) std::swap(low, high);
      if (function == 0x07) {
        min_x_ = low;
        max_x_ = high;
      } else {
        min_y_ = low;
        max_y_ = high;
      }
      ClampPosition();
      UpdateCursor();
      break;
    }
    case 0x09: {  // graphics cursor: hot spot BX, CX; masks at ES:DX
      std::array<uint16_t, 32> masks{};
      // Sixteen screen mask words, then sixteen cursor mask words. The offset wraps within the
      // segment: from DX = FFF0h, word 8 is read at offset 0.
      for (size_t i = 0; i < masks.size(); ++i)
        masks[i] =
            machine_.memory().Read16(FarPtr{r.es, static_cast<uint16_t>(r.dx() + 2 * i)}.Linear());
      cursor_.SetGraphicsShape(static_cast<int16_t>(r.bx()), static_cast<int16_t>(r.cx()), masks);
      UpdateCursor();
      break;
    }
    case 0x0A:  // text cursor: BX 0 software (CX, DX masks), 1 hardware (the BIOS cursor)
      if (r.bx() == 0) cursor_.SetTextShape(r.cx(), r.dx());
      UpdateCursor();
      break;
    case 0x0B:  // motion counters since the last call
      r.set_cx(static_cast<uint16_t>(motion_x_));
      r.set_dx(static_cast<uint16_t>(motion_y_));
      motion_x_ = motion_y_ = 0;
      break;
    case 0x0C:  // event routine ES:DX for the events in CX
      event_mask_ = r.cx();
      event_routine_ = FarPtr{r.es, r.dx()};
      break;
    case 0x0F:  // mickeys per 8 pixels
      // A zero leaves the old ratio, which keeps the divisor in Apply nonzero.
      if (r.cx() != 0) mickeys_x_ = r.cx();
      if (r.dx() != 0) mickeys_y_ = r.dx();
      break;
    case 0x14: {  // swap event routines
      // ES:DX is both input and output, so the old pair is saved and the new one stored before the
      // registers are overwritten.
      const uint16_t old_mask = event_mask_;
      const FarPtr old_routine = event_routine_;
      event_mask_ = r.cx();
      event_routine_ = FarPtr{r.es, r.dx()};
      r.set_cx(old_mask);
      r.es = old_routine.seg;
      r.set_dx(old_routine.off);
      break;
    }
    case 0x24:  // version, type and interrupt
      r.set_bx(kDriverVersion);
      r.set_ch(kTypePs2);
      r.set_cl(0);
      break;
    default:
      DebugLog("mouse", "int 33h function %04Xh not supported", function);
      break;
  }
}

}  // namespace pc
