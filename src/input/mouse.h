// The interpreter's mouse: finding the driver, following the mouse through the driver's event
// call-back (with its own re-entry flag and a private stack in the data segment), moving the
// pointer with this program's own scaling and acceleration, and drawing its own pointer (see
// mouse_pointer.h). Positions are screen coordinates of the current mode, y = 0 at the bottom.
//
// The event routine runs at interrupt time, whenever the driver's interrupt is delivered: at
// any poll point of the main program with interrupts enabled. Every main-program operation on
// the pointer or the event records holds the mouse-busy flag, and then the routine only
// records motion. Drawing commands keep the pointer off what they draw with HideCursor /
// ShowCursor or HideCursorInArea (the guards at the end of this file).
#pragma once

#include <cstdint>
#include <functional>

#include "input/mouse_pointer.h"
#include "pc/far_ptr.h"

namespace pc {
class Machine;
struct Regs;
}  // namespace pc

namespace kesto {

class DataSegment;
class DrawingSurface;
class HandleManager;
struct ScriptSettings;

// A button state with the position it was seen at.
struct MouseEvent {
  uint16_t buttons = 0;
  int16_t x = 0, y = 0;
};

struct MouseRect {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class Mouse {
 public:
  // `settings` holds the mouse-available word and the mouse set keywords.
  Mouse(pc::Machine& machine, DataSegment& data, ScriptSettings& settings, DrawingSurface& surface,
        HandleManager& handles);
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  // The retrace wait `msvert` erases after (the adapter's status port).
  void set_retrace_wait(std::function<void()> wait) { wait_retrace_ = std::move(wait); }

  // --- detection ---------------------------------------------------------------------------
  // Resets the cursor store and the tracking, finds the driver (unless one was found before)
  // and returns the driver's reset answer (0 without a driver). `after_restart`: the memory
  // manager started afresh, so the store's handle is gone already.
  uint16_t DetectMouse(bool after_restart);
  // The mouse-available word: every command does nothing while it is 0.
  bool available() const;
  // A driver answered at some detection.
  bool driver_found() const;

  // --- the pointer ---------------------------------------------------------------------------
  void StartTracking();
  void StopTracking();
  // Script-level pointer on; clears an exclusion rectangle.
  void ShowCursor();
  // Script-level pointer off: whether it was shown (false while the mouse-busy flag is held).
  bool HideCursor();
  // Keeps the pointer off while it overlaps the rectangle (screen coordinates).
  void HideCursorInArea(MouseRect area);
  // Ends the exclusion HideCursorInArea began: the one before it (if any) is back and the
  // pointer is drawn again where it may be.
  void EndHideInArea(bool was_excluded, MouseRect was_area);
  bool excluded() const { return excluded_; }
  MouseRect exclusion() const { return exclusion_; }
  bool pointer_shown() const { return shown_; }
  bool pointer_drawn() const { return pointer_.drawn(); }
  void UpdatePointer();

  // --- position, limits, sense ---------------------------------------------------------------
  void SetPosition(int16_t x, int16_t y);
  void SetLimitsX(int16_t min, int16_t max);
  void SetLimitsY(int16_t min, int16_t max);
  void SetSense(uint8_t h, uint8_t v);
  void Snapshot();
  const MouseEvent& snapshot() const { return snapshot_; }
  // The last press (`release` false) or release, taken once: its buttons are cleared.
  MouseEvent TakeEvent(bool release);
  int16_t x() const { return x_; }
  int16_t y() const { return y_; }

  // --- the cursor ----------------------------------------------------------------------------
  // Hides a shown pointer and forgets the cursor.
  void ResetCursorStore();
  bool cursor_defined() const { return pointer_.defined(); }
  void DefaultCursor();
  // The store sized for the picture, then its copies built; false when no cursor came of it.
  bool DefineCursor(const CursorPicture& picture);

  // The end of a run: the pointer hidden, the mouse reset.
  void EndOfRun();

 private:
  void EventRoutine(pc::Regs& r);
  void InitialiseTracking();
  void ComputeDivisors();
  void ClampPosition();
  void MoveAxis(int16_t count, int16_t divisor, int16_t& remainder, int16_t& position) const;
  bool Overlaps() const;
  pc::Regs DriverCall(uint16_t function);

  pc::Machine& machine_;
  DataSegment& data_;
  ScriptSettings& settings_;
  DrawingSurface& surface_;
  MousePointer pointer_;
  std::function<void()> wait_retrace_;
  pc::FarPtr event_entry_{};

  uint16_t reset_result_ = 0;  // the driver's answer at the detection that found it
  uint8_t sense_ = 5;
  uint16_t factor_ = 2;
  int16_t base_div_x_ = 1, base_div_y_ = 1, div_x_ = 1, div_y_ = 1;
  int16_t rem_x_ = 0, rem_y_ = 0;
  int16_t x_ = 0, y_ = 0;
  int16_t min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
  uint16_t buttons_ = 0, changed_ = 0;
  MouseEvent last_press_, last_release_, snapshot_;
  bool wanted_ = false, needs_init_ = true, shown_ = false;
  bool excluded_ = false;
  MouseRect exclusion_;
  bool busy_ = false;      // the main program works on the pointer or the event records
  bool in_event_ = false;  // the event routine's re-entry flag
};

// The pointer hidden for the life of the guard, shown again if it was shown.
class PointerHidden {
 public:
  explicit PointerHidden(Mouse& mouse) : mouse_(mouse), was_shown_(mouse.HideCursor()) {}
  ~PointerHidden() {
    if (was_shown_) mouse_.ShowCursor();
  }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;

 private:
  Mouse& mouse_;
  bool was_shown_;
};

// The pointer kept off a rectangle for the life of the guard.
class PointerKeptOff {
 public:
  PointerKeptOff(Mouse& mouse, MouseRect area)
      : mouse_(mouse), was_excluded_(mouse.excluded()), was_area_(mouse.exclusion()) {
    mouse_.HideCursorInArea(area);
  }
  ~PointerKeptOff() { mouse_.EndHideInArea(was_excluded_, was_area_); }
  PointerKeptOff(const PointerKeptOff&) = delete;
  PointerKeptOff& operator=(const PointerKeptOff&) = delete;

 private:
  Mouse& mouse_;
  bool was_excluded_;
  MouseRect was_area_;
};

}  // namespace kesto
