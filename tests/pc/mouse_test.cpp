// The mouse driver through int 33h as native code calls it: the event routine called at a
// poll point with the registers of the event (here a native routine), nothing while
// interrupts are off, motion in mickeys at the ratio of function 0Fh, ranges and counters,
// the text cursor drawn into display memory, and no driver on a machine without one.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/mouse.h"

namespace pc {
namespace {

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.set_ax(ax);
  r.set_bx(bx);
  r.set_cx(cx);
  r.set_dx(dx);
  EXPECT_TRUE(m.Int(0x33, r).ok());
  return r;
}

struct Event {
  uint16_t ax, bx, cx, dx, si, di, ss;
  bool operator==(const Event&) const = default;
};

TEST(Mouse, EventRoutineGetsTheEventsRegistersAtAPollPoint) {
  Machine m;
  std::vector<Event> events;
  FarPtr routine = m.AddTrap("test routine", TrapReturn::kFar, [&](Regs& r) {
    events.push_back({r.ax(), r.bx(), r.cx(), r.dx(), r.si(), r.di(), r.ss});
  });
  Regs reset = Call(m, 0x00);
  EXPECT_EQ(reset.ax(), 0xFFFF);
  EXPECT_EQ(reset.bx(), 3);
  Regs install;
  install.set_ax(0x0C);
  install.set_cx(0x7F);
  install.es = routine.seg;
  install.set_dx(routine.off);
  ASSERT_TRUE(m.Int(0x33, install).ok());

  MouseDriver& mouse = *m.mouse();
  mouse.MoveBy(16, -8);  // 16 pixels right, 4 up at 8 and 16 mickeys per 8 pixels
  mouse.SetButton(1, true);
  EXPECT_TRUE(events.empty());  // nothing before the interrupt is taken
  m.SetInterruptFlag(false);
  m.Poll();
  EXPECT_TRUE(events.empty());  // held back while interrupts are off
  m.SetInterruptFlag(true);
  m.Poll();
  const uint16_t ss = MouseDriver::kSegment;
  EXPECT_EQ(events, (std::vector<Event>{{0x01, 0, 336, 96, 16, 0xFFF8, ss},
                                        {0x02, 1, 336, 96, 16, 0xFFF8, ss}}));
  // 14h swaps the routine and mask; with mask 0 no routine is called
  Regs swap;
  swap.set_ax(0x14);
  ASSERT_TRUE(m.Int(0x33, swap).ok());
  EXPECT_EQ(swap.cx(), 0x7F);
  EXPECT_EQ((FarPtr{swap.es, swap.dx()}), routine);
  mouse.SetButton(1, false);
  m.Poll();
  EXPECT_EQ(events.size(), 2u);
  Regs release = Call(m, 0x06, 0);
  EXPECT_EQ(release.bx(), 1);
  EXPECT_EQ(release.cx(), 336);
}

TEST(Mouse, MotionRangesAndCounters) {
  Machine m;
  MouseDriver& mouse = *m.mouse();
  Call(m, 0x00);
  Call(m, 0x0F, 0, 16, 16);    // 16 mickeys per 8 pixels both ways: two mickeys a pixel
  Call(m, 0x07, 0, 400, 200);  // a range given high to low is swapped
  Call(m, 0x08, 0, 10, 150);
  Regs at = Call(m, 0x03);
  EXPECT_EQ(at.cx(), 320);
  EXPECT_EQ(at.dx(), 100);
  struct Step {
    int dx, dy, x, y;
  } steps[] = {
      {3, 3, 321, 101},     // one and a half pixels: the half is kept
      {1, 1, 322, 102},     // ... and completes
      {-400, 0, 200, 102},  // clamped to the range
      {0, 1000, 200, 150},
  };
  for (const Step& s : steps) {
    mouse.MoveBy(s.dx, s.dy);
    m.Poll();
    at = Call(m, 0x03);
    EXPECT_EQ(at.cx(), s.x);
    EXPECT_EQ(at.dx(), s.y);
  }
  Regs motion = Call(m, 0x0B);
  EXPECT_EQ(int16_t(motion.cx()), 3 + 1 - 400);
  EXPECT_EQ(int16_t(motion.dx()), 3 + 1 + 1000);
  motion = Call(m, 0x0B);
  EXPECT_EQ(motion.cx(), 0);
  // absolute positions from the display (720 x 400 in 80 x 25 text) are scaled and clamped
  mouse.MoveToDisplay(720 * 3 / 4, 400 / 4, 720, 400);
  m.Poll();
  at = Call(m, 0x03);
  EXPECT_EQ(at.cx(), 400);
  EXPECT_EQ(at.dx(), 50);
  Call(m, 0x04, 0, 300, 20);
  at = Call(m, 0x03);
  EXPECT_EQ(at.cx(), 300);
  EXPECT_EQ(at.dx(), 20);
}

TEST(Mouse, TextCursorChangesTheCellUnderThePointer) {
  Machine m;
  const uint32_t cell = 0xB8000 + (12 * 80 + 40) * 2;  // the middle of the screen
  m.memory().Write16(cell, 0x0741);
  const uint16_t corner = m.memory().Read16(0xB8000);
  Call(m, 0x00);
  Call(m, 0x0A, 0, 0x00FF, 0x7000);  // keep the character, black on grey
  Call(m, 0x01);
  EXPECT_EQ(m.memory().Read16(cell), 0x7041);
  Call(m, 0x04, 0, 0, 0);
  EXPECT_EQ(m.memory().Read16(cell), 0x0741);  // put back when the pointer left
  EXPECT_EQ(m.memory().Read16(0xB8000), (corner & 0x00FF) ^ 0x7000);
  Call(m, 0x02);
  EXPECT_EQ(m.memory().Read16(0xB8000), corner);
}

TEST(Mouse, NoDriverLeavesAnIretAtTheVector) {
  MachineOptions options;
  options.mouse_driver = false;
  Machine m(options);
  EXPECT_EQ(m.mouse(), nullptr);
  FarPtr vector = m.GetVector(0x33);
  EXPECT_GE(vector.seg, 0x10);
  EXPECT_EQ(m.memory().Read8(vector.Linear()), 0xCF);
  Regs r = Call(m, 0x00);
  EXPECT_EQ(r.ax(), 0);
  // with a driver, the vector's first instruction is not an IRET
  Machine with;
  EXPECT_NE(with.memory().Read8(with.GetVector(0x33).Linear()), 0xCF);
}

}  // namespace
}  // namespace pc
