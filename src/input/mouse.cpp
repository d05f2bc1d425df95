// Detection, tracking, the event routine, position and limits, showing and hiding the pointer.
#include "input/mouse.h"

#include <algorithm>
#include <bit>

#include "expr/settings.h"
#include "memory/data_segment.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "video/surface.h"

namespace kesto {
namespace {

// Follows the mouse through the driver behind interrupt 33h and keeps a pointer drawn at its
// position. DetectMouse resets the state and installs the event routine with an empty mask; the
// first StartTracking after that enables its events, centres the position and sets the limits.
// From then on EventRoutine updates position and buttons, and UpdatePointer erases and redraws.
// Both sides share busy_: while the main program holds it, the routine still takes in motion and
// button state, but neither draws nor fills the press and release records.
constexpr uint8_t kMouseVector = 0x33;
// A vector that points at a bare IRET instruction has no driver behind it.
constexpr uint8_t kIret = 0xCF;
constexpr uint16_t kAllEvents = 0x7F;
constexpr uint16_t kMousePrivateStackTop = data_layout::kMouseStack + data_layout::kMouseStackSize;

}  // namespace

Mouse::Mouse(pc::Machine& machine, DataSegment& data, ScriptSettings& settings,
             DrawingSurface& surface, HandleManager& handles)
    : machine_(machine),
      data_(data),
      settings_(settings),
      surface_(surface),
      pointer_(surface, handles) {
  // The driver reaches its event routine by a far call, so the trap has to return far.
  event_entry_ = machine.AddTrap("mouse event routine", pc::TrapReturn::kFar,
                                 [this](pc::Regs& r) { EventRoutine(r); });
}

pc::Regs Mouse::DriverCall(uint16_t function) {
  pc::Regs r;
  r.set_ax(function);
  r.ds = data_.segment();
  r.es = data_.segment();
  return r;
}

// --- detection -------------------------------------------------------------------------------

uint16_t Mouse::DetectMouse(bool after_restart) {
  if (after_restart) {
    pointer_.ForgetStore();
  } else {
    pointer_.ResetStore();
  }
  needs_init_ = true;
  wanted_ = false;
  excluded_ = false;
  shown_ = false;
  // The driver is reset only while mouse_driver is 0. Later detections go straight to the handler
  // set-up below and return the answer kept from the earlier success.
  if (settings_.mouse_driver == 0) {
    const pc::FarPtr vector = machine_.GetVector(kMouseVector);
    if (vector.seg < 0x10 || machine_.memory().Read8(vector.Linear()) == kIret) {
      settings_.mouse_driver = 0;
      return 0;
    }
    pc::Regs r = DriverCall(0x0000);
    machine_.Int(kMouseVector, r);
    if (r.ax() == 0) return 0;
    reset_result_ = r.ax();
    settings_.mouse_driver = 1;
  }
  // the event routine, with no events yet
  pc::Regs r = DriverCall(0x0014);
  r.set_cx(0);
  r.es = event_entry_.seg;
  r.set_dx(event_entry_.off);
  machine_.Int(kMouseVector, r);
  return reset_result_;
}

bool Mouse::available() const {
  return settings_.mouse_available != 0;
}

bool Mouse::driver_found() const {
  return reset_result_ != 0;
}

void Mouse::EndOfRun() {
  if (!available()) return;
  HideCursor();
  DetectMouse(false);
}

// --- tracking --------------------------------------------------------------------------------

void Mouse::ComputeDivisors() {
  const int32_t width = surface_.limits.max_x + 1, height = surface_.limits.max_y + 1;
  // How many driver units make one screen unit, at least 1: a width of 320 gives 640 / 320 = 2,
  // while 1024 gives 0, raised to 1. With sense on and factor_ 2, the 320 mode then needs 4 counts
  // per step.
  base_div_x_ = static_cast<int16_t>(std::max<int32_t>(width > 0 ? 640 / width : 1, 1));
  base_div_y_ = static_cast<int16_t>(std::max<int32_t>(height > 0 ? 480 / height : 1, 1));
  div_x_ = base_div_x_;
  div_y_ = base_div_y_;
  if (sense_ != 0) {
    div_x_ = static_cast<int16_t>(base_div_x_ * factor_);
    div_y_ = static_cast<int16_t>(base_div_y_ * factor_);
  }
}

void Mouse::InitialiseTracking() {
  pc::Regs r = DriverCall(0x000C);
  r.set_cx(kAllEvents);
  r.es = event_entry_.seg;
  r.set_dx(event_entry_.off);
  machine_.Int(kMouseVector, r);
  busy_ = true;
  x_ = static_cast<int16_t>(surface_.limits.max_x / 2);
  y_ = static_cast<int16_t>(surface_.limits.max_y / 2);
  min_x_ = 0;
  max_x_ = surface_.limits.max_x;
  min_y_ = 0;
  max_y_ = surface_.limits.max_y;
  ComputeDivisors();
  rem_x_ = rem_y_ = 0;
  buttons_ = 0;
  busy_ = false;
  needs_init_ = false;
}

void Mouse::StartTracking() {
  if (needs_init_) InitialiseTracking();
  wanted_ = true;
  UpdatePointer();
}

void Mouse::StopTracking() {
  wanted_ = false;
  UpdatePointer();
}

void Mouse::ShowCursor() {
  if (!available()) return;
  shown_ = true;
  excluded_ = false;
  StartTracking();
}

bool Mouse::HideCursor() {
  if (busy_ || !available()) return false;
  const bool was = shown_;
  // A pointer that is drawn without shown_ being set is still taken off, but the false result
  // keeps PointerHidden from showing it afterwards.
  if (!was && !pointer_.drawn()) return false;
  shown_ = false;
  StopTracking();
  return was;
}

void Mouse::HideCursorInArea(MouseRect area) {
  if (!available()) return;
  exclusion_ = area;
  excluded_ = true;
  // only a pointer that meets the area comes off; one elsewhere stays as it is
  if (pointer_.drawn() && Overlaps()) UpdatePointer();
}

void Mouse::EndHideInArea(bool was_excluded, MouseRect was_area) {
  if (!available()) return;
  excluded_ = was_excluded;
  exclusion_ = was_area;
  // The exclusion just restored may belong to an outer guard, so the pointer returns only if it
  // clears that area too.
  if (wanted_ && !pointer_.drawn() && !Overlaps()) UpdatePointer();
}

bool Mouse::Overlaps() const {
  return excluded_ &&
         pointer_.Overlaps(x_, y_, exclusion_.x1, exclusion_.y1, exclusion_.x2, exclusion_.y2);
}

void Mouse::UpdatePointer() {
  // drawing redirected into an image: the screen rows are not the screen's
  if (surface_.drawing_redirected) return;
  const bool was_busy = busy_;
  busy_ = true;
  if (pointer_.drawn()) {
    if (settings_.msvert != 0 && wanted_ && wait_retrace_) wait_retrace_();
    pointer_.Erase();
  }
  if (wanted_ && !Overlaps()) pointer_.Draw(x_, y_);
  busy_ = was_busy;
}

// --- position, limits, sense -----------------------------------------------------------------

void Mouse::ClampPosition() {
  // std::clamp needs a lower bound no greater than the upper one; with limits 100 and 50 both
  // become 100.
  x_ = std::clamp(x_, min_x_, std::max(min_x_, max_x_));
  y_ = std::clamp(y_, min_y_, std::max(min_y_, max_y_));
  if (surface_.text_mode()) x_ = static_cast<int16_t>(x_ & ~1);
}

void Mouse::SetPosition(int16_t x, int16_t y) {
  const bool was_busy = busy_;
  busy_ = true;
  const bool saved_if = machine_.interrupt_flag();
  // busy_ alone does not stop the event routine from changing x_ and y_, so interrupts stay off
  // until both are set and clamped. Afterwards the caller's interrupt state is put back, not
  // simply enabled.
  machine_.SetInterruptFlag(false);
  x_ = x;
  y_ = y;
  ClampPosition();
  machine_.SetInterruptFlag(saved_if);
  rem_x_ = rem_y_ = 0;
  snapshot_.x = last_press_.x = last_release_.x = x_;
  snapshot_.y = last_press_.y = last_release_.y = y_;
  busy_ = was_busy;
  UpdatePointer();
}

void Mouse::SetLimitsX(int16_t min, int16_t max) {
  if (surface_.text_mode()) {
    // Text positions are kept even, so the range is widened to whole pairs: 5 to 8 becomes 4 to 9.
    min = static_cast<int16_t>(min & ~1);
    max = static_cast<int16_t>(max | 1);
  }
  busy_ = true;
  min_x_ = min;
  max_x_ = max;
  ClampPosition();
  rem_x_ = rem_y_ = 0;
  snapshot_.x = last_press_.x = last_release_.x = x_;
  snapshot_.y = last_press_.y = last_release_.y = y_;
  busy_ = false;
}

void Mouse::SetLimitsY(int16_t min, int16_t max) {
  busy_ = true;
  min_y_ = min;
  max_y_ = max;
  ClampPosition();
  rem_x_ = rem_y_ = 0;
  snapshot_.x = last_press_.x = last_release_.x = x_;
  snapshot_.y = last_press_.y = last_release_.y = y_;
  busy_ = false;
}

void Mouse::SetSense(uint8_t h, uint8_t v) {
  sense_ = h;
  factor_ = static_cast<uint16_t>(v + 1);
  ComputeDivisors();
  rem_x_ = rem_y_ = 0;
}

void Mouse::Snapshot() {
  const bool saved_if = machine_.interrupt_flag();
  machine_.SetInterruptFlag(false);
  // With interrupts off, the buttons and the position come from the same event.
  snapshot_ = MouseEvent{buttons_, x_, y_};
  machine_.SetInterruptFlag(saved_if);
}

MouseEvent Mouse::TakeEvent(bool release) {
  busy_ = true;
  MouseEvent& event = release ? last_release_ : last_press_;
  const MouseEvent taken = event;
  // Only the buttons are cleared, so a second take gives 0 buttons at the old position.
  event.buttons = 0;
  busy_ = false;
  return taken;
}

// --- the cursor ------------------------------------------------------------------------------

void Mouse::ResetCursorStore() {
  HideCursor();
  pointer_.ResetStore();
}

void Mouse::DefaultCursor() {
  const CursorPicture picture = DefaultCursorPicture(surface_);
  if (!pointer_.store_open() && !pointer_.SizeStore(0, 0)) return;
  pointer_.Define(picture);
}

bool Mouse::DefineCursor(const CursorPicture& picture) {
  if (!pointer_.SizeStore(picture.width, picture.height)) return false;
  return pointer_.Define(picture);
}

// --- the event routine -----------------------------------------------------------------------

void Mouse::MoveAxis(int16_t count, int16_t divisor, int16_t& remainder, int16_t& position) const {
  // Speeds up large counts, turns them into steps and carries the rest. With sense_ 5 the bit
  // width is shifted right by 2: count 7 (3 bits) stays 7, count 21 (5 bits) doubles to 42. With
  // divisor 4 and no remainder, 42 moves 10 and leaves 2. Division truncates towards zero, so the
  // remainder keeps the sign of the motion. sense_ must not exceed 7, or the shift count turns
  // negative; CommandMouse checks this.
  int32_t m = count;
  if (sense_ != 0) {
    const auto magnitude = static_cast<uint32_t>(m < 0 ? -m : m);
    const int k = std::bit_width(magnitude) >> (7 - sense_);
    m *= int32_t{1} << k;
  }
  const int32_t total = remainder + m;
  const int32_t d = divisor != 0 ? divisor : 1;
  position = static_cast<int16_t>(position + total / d);
  remainder = static_cast<int16_t>(total % d);
}

void Mouse::EventRoutine(pc::Regs& r) {
  // 1
  if (in_event_) return;
  in_event_ = true;
  const pc::Regs driver = r;
  // 2
  changed_ = static_cast<uint16_t>(buttons_ ^ driver.bx());
  buttons_ = driver.bx();
  // 3
  bool moved = true;
  if (settings_.mouse_accel == 0) {
    // the driver's own position; its screen counts 640 across (8 per cell in text modes)
    x_ = static_cast<int16_t>(static_cast<int16_t>(driver.cx()) / base_div_x_);
    int16_t dy = static_cast<int16_t>(driver.dx());
    if (surface_.text_mode()) dy = static_cast<int16_t>(dy / 8);
    // The driver's y grows downwards, the screen's upwards: with max_y 199, a driver y of 50
    // becomes 149.
    y_ = static_cast<int16_t>(surface_.limits.max_y - dy);
  } else {
    pc::Regs counts = DriverCall(0x000B);
    counts.ss = data_.segment();
    counts.set_sp(kMousePrivateStackTop);
    machine_.Int(kMouseVector, counts);
    const auto mx = static_cast<int16_t>(counts.cx());
    const auto my = static_cast<int16_t>(-static_cast<int16_t>(counts.dx()));
    if (mx != 0) MoveAxis(mx, div_x_, rem_x_, x_);
    if (my != 0) MoveAxis(my, div_y_, rem_y_, y_);
    moved = mx != 0 || my != 0;
  }
  // 4
  bool record = true;
  if (busy_ || !pointer_.defined() || !pointer_.store_open()) {
    record = false;
  } else if (moved) {
    ClampPosition();
    if (pointer_.drawn() || wanted_) {
      // The event may have interrupted a drawing command, whose surface state must survive the
      // pointer being drawn.
      SurfaceState saved;
      surface_.SaveSurface(saved);
      UpdatePointer();
      surface_.RestoreSurface(saved);
    }
  }
  // 5
  if (record && changed_ != 0) {
    // A press is a changed bit that is now set: going from 0 to 1 records press 1, from 1 to 0
    // release 1. When one call brings both, only the press is recorded.
    if ((changed_ & buttons_) != 0) {
      last_press_ = MouseEvent{static_cast<uint16_t>(changed_ & buttons_), x_, y_};
    } else {
      last_release_ = MouseEvent{changed_, x_, y_};
    }
  }
  // 6
  in_event_ = false;
}

}  // namespace kesto
