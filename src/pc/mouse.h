// A Microsoft-compatible mouse driver at int 33h. The host moves the mouse and presses its
// buttons; each report reaches the driver as a hardware interrupt (IRQ 12, vector 74h),
// delivered at a poll point while interrupts are enabled, as a PS/2 mouse's would be. At
// interrupt time the driver updates position, buttons and counts, moves its own cursor
// (see mouse_cursor.h) and calls the program's event routine (function 0Ch or 14h) on the
// driver's own stack with AX the condition mask, BX the buttons, CX and DX the position and
// SI and DI the raw motion counters. The routine may be emulated code or a native entry.
//
// Coordinates are the driver's virtual screen: 640 wide in every standard mode (320-pixel
// modes and text modes are scaled), as tall as the mode (200 for CGA modes and 25-line text).
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "pc/far_ptr.h"
#include "pc/mouse_cursor.h"
#include "pc/regs.h"

namespace pc {

class Machine;

class MouseDriver {
 public:
  // Where the driver lives below the DOS arena: its int 33h entry and its stack.
  static constexpr uint16_t kSegment = 0x00E0;
  static constexpr uint16_t kStackTop = 0x0100;
  static constexpr int kIrq = 12;
  static constexpr uint8_t kVector = 0x74;

  // Event condition bits (function 0Ch masks and AX of the event routine).
  static constexpr uint16_t kMoved = 0x01;
  static constexpr uint16_t kLeftPressed = 0x02;
  static constexpr uint16_t kLeftReleased = 0x04;
  static constexpr uint16_t kRightPressed = 0x08;
  static constexpr uint16_t kRightReleased = 0x10;
  static constexpr uint16_t kMiddlePressed = 0x20;
  static constexpr uint16_t kMiddleReleased = 0x40;

  explicit MouseDriver(Machine& machine);

  // --- the host's mouse --------------------------------------------------------------------
  // Motion in mickeys (the mouse's own counts; 8 per 8 pixels horizontally at the start).
  void MoveBy(int dx_mickeys, int dy_mickeys);
  // Moves to a pixel of the display as the host shows it (`width` x `height`); the position
  // is converted to the driver's virtual screen and clamped to the driver's ranges.
  void MoveToDisplay(int x, int y, int width, int height);
  // Relative motion measured in pixels of the display as the host shows it (`width` x
  // `height`), sent as the mickeys that move the driver's own pointer that far; fractions are
  // kept for the next motion.
  void MoveByDisplay(double dx, double dy, int width, int height);
  // Button 1 left, 2 right, 3 middle.
  void SetButton(int button, bool pressed);

  // --- state, for tests and the host -------------------------------------------------------
  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  bool cursor_shown() const { return cursor_level_ >= 0; }

 private:
  // One report of the mouse: motion in mickeys, or a position on the virtual screen.
  struct Report {
    bool motion = true;  // false: a button changed (never merged with another report)
    bool absolute = false;
    int dx = 0, dy = 0;  // relative: mickeys
    int x = 0, y = 0;    // absolute: virtual screen position
    uint16_t buttons = 0;
  };
  struct ButtonCounts {
    uint16_t presses = 0, releases = 0;
    int16_t press_x = 0, press_y = 0, release_x = 0, release_y = 0;
  };

  void Service(Regs& r);
  void Interrupt();
  void Apply(const Report& report);
  void CallEventRoutine(uint16_t condition);
  void Reset();
  void ResetScreen();  // virtual screen, ranges, position for the current mode
  // After the program set another video mode: the cursor hidden and forgotten (the screen
  // under it is gone), the screen, ranges and position those of the new mode.
  void FollowMode();
  void ClampPosition();
  void Queue(const Report& report);
  void UpdateCursor();

  Machine& machine_;
  MouseCursor cursor_;
  std::deque<Report> reports_;
  uint16_t reported_buttons_ = 0;  // host side: the buttons of the last report queued
  double host_mickeys_x_ = 0, host_mickeys_y_ = 0;  // host side: fractions not yet sent

  int x_ = 0, y_ = 0;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  int screen_width_ = 640, screen_height_ = 200;
  int mode_ = -1;                      // the BIOS mode the screen was set up for
  int residue_x_ = 0, residue_y_ = 0;  // mickeys not yet a whole pixel, times 8
  uint16_t buttons_ = 0;
  std::array<ButtonCounts, 3> counts_{};
  int16_t motion_x_ = 0, motion_y_ = 0;      // function 0Bh counters, since the last read
  int16_t raw_x_ = 0, raw_y_ = 0;            // running mickey counters (SI and DI of events)
  uint16_t mickeys_x_ = 8, mickeys_y_ = 16;  // mickeys per 8 pixels (function 0Fh)
  int cursor_level_ = -1;                    // shown at 0, hidden below
  uint16_t event_mask_ = 0;
  FarPtr event_routine_{};
  bool in_event_routine_ = false;
};

}  // namespace pc
