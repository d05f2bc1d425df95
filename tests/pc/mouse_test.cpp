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

TEST(Mouse, GrabbedMotionFromTheDisplayIsSentAsMickeys) {
  Machine m;
  MouseDriver& mouse = *m.mouse();
  Call(m, 0x00);  // 80 x 25 text: the driver's screen is 640 x 200, shown as 720 x 400
  // 9 display pixels across are 8 of the driver's (8 mickeys); 2 down are 1 (2 mickeys);
  // fractions are kept until more motion makes whole mickeys of them (1/9 of a mickey is left
  // across after the third step, so the fourth gives -16 + 1/9, sent as -15)
  const struct {
    double dx, dy;
    int mickeys_x, mickeys_y;
  } steps[] = {{9, 2, 8, 2}, {0.5, 0.5, 0, 0}, {0.75, 0.5, 1, 1}, {-18, -4, -15, -4}};
  for (const auto& s : steps) {
    mouse.MoveByDisplay(s.dx, s.dy, 720, 400);
    m.Poll();
    const Regs motion = Call(m, 0x0B);
    EXPECT_EQ(int16_t(motion.cx()), s.mickeys_x) << s.dx;
    EXPECT_EQ(int16_t(motion.dx()), s.mickeys_y) << s.dy;
  }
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

TEST(Mouse, AModeSetGivesTheNewModesScreen) {
  Machine m;
  Call(m, 0x00);
  Call(m, 0x01);
  Regs mode;
  mode.set_ax(0x0012);  // 640 x 480, 16 colours
  ASSERT_TRUE(m.Int(0x10, mode).ok());
  Regs at = Call(m, 0x03);
  EXPECT_EQ(at.cx(), 320);
  EXPECT_EQ(at.dx(), 240);
  EXPECT_FALSE(m.mouse()->cursor_shown());  // hidden by the mode set, as the screen was cleared
  m.mouse()->MoveBy(0, 10000);
  m.Poll();
  EXPECT_EQ(Call(m, 0x03).dx(), 479);
}

// The arrow's top rows at its hot spot (the tip): row 0 clears two pixels; row 1 clears three,
// the middle one white (colour 15); the rest of the screen stays.
TEST(Mouse, GraphicsCursorIsTheArrowInMode13hAndPlanarModes) {
  for (uint16_t mode : {0x13, 0x12}) {
    SCOPED_TRACE(mode);
    Machine m;
    Regs set;
    set.set_ax(mode);
    ASSERT_TRUE(m.Int(0x10, set).ok());
    Call(m, 0x00);
    Call(m, 0x04, 0, 320, 100);
    // the pixel at (px, py) in colours 0-15 as the display shows it
    auto pixel = [&](int px, int py) {
      if (mode == 0x13) return int(m.memory().Read8(0xA0000 + uint32_t(py * 320 + px)));
      int colour = 0;
      for (int plane = 0; plane < 4; ++plane) {
        m.ports().Out8(0x3CE, 0x04);
        m.ports().Out8(0x3CF, static_cast<uint8_t>(plane));
        const uint8_t byte = m.memory().Read8(0xA0000 + uint32_t(py * 80 + px / 8));
        if (byte & (0x80 >> (px % 8))) colour |= 1 << plane;
      }
      return colour;
    };
    const int px = mode == 0x13 ? 160 : 320;
    if (mode == 0x13) {
      for (int py = 98; py < 104; ++py)
        for (int x = px - 2; x < px + 8; ++x)
          m.memory().Write8(0xA0000 + uint32_t(py * 320 + x), 3);
    } else {
      m.ports().Out8(0x3C4, 0x02);
      m.ports().Out8(0x3C5, 0x03);  // planes 0 and 1: colour 3
      for (int py = 98; py < 104; ++py)
        for (int x = px - 8; x < px + 16; x += 8)
          m.memory().Write8(0xA0000 + uint32_t(py * 80 + x / 8), 0xFF);
      m.ports().Out8(0x3C5, 0x0F);
    }
    m.ports().Out8(0x3CE, 0x05);
    const uint8_t gc_mode = m.ports().In8(0x3CF);
    Call(m, 0x01);
    EXPECT_EQ(pixel(px - 1, 100), 3);
    EXPECT_EQ(pixel(px, 100), 0);
    EXPECT_EQ(pixel(px + 1, 100), 0);
    EXPECT_EQ(pixel(px + 2, 100), 3);
    EXPECT_EQ(pixel(px, 101), 0);
    EXPECT_EQ(pixel(px + 1, 101), 15);
    EXPECT_EQ(pixel(px + 2, 101), 0);
    EXPECT_EQ(pixel(px + 3, 101), 3);
    m.ports().Out8(0x3CE, 0x05);
    EXPECT_EQ(m.ports().In8(0x3CF), gc_mode);  // the driver put its registers back
    Call(m, 0x02);
    for (int x = px - 1; x < px + 4; ++x) {
      EXPECT_EQ(pixel(x, 100), 3) << x;
      EXPECT_EQ(pixel(x, 101), 3) << x;
    }
  }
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
