// Console, keyboard, clock and system functions of int 21h: output to the host's sink,
// input through the BIOS keyboard (a scripted int 16h here), date and time from the machine
// clock, version, Ctrl-Break, vectors and unknown functions.
#include <deque>

#include "dos_test_support.h"

namespace pc::dos::testing {
namespace {

class DosServicesTest : public DosTest {
 protected:
  DosServicesTest() {
    machine.dos().SetConsoleSink([this](int stream, std::string_view text) {
      out += (stream == 2 ? "[err]" : "");
      out.append(text);
    });
    // A keyboard BIOS that hands out the scripted keys (scan code high, character low).
    machine.SetVector(0x16,
                      machine.AddTrap("test keyboard", TrapReturn::kInterrupt, [this](Regs& r) {
                        if (r.ah() == 0x01) {
                          r.set_zero(keys.empty());
                          if (!keys.empty()) r.set_ax(keys.front());
                        } else if (r.ah() == 0x00 && !keys.empty()) {
                          r.set_ax(keys.front());
                          keys.pop_front();
                        }
                      }));
  }
  void Type(std::string_view text) {
    for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  }
  std::string out;
  std::deque<uint16_t> keys;
};

TEST_F(DosServicesTest, ConsoleOutput) {
  Call(0x02, 0, {.dx = 'A'});
  Call(0x06, 0, {.dx = 'B'});
  machine.memory().WriteString(FarPtr{scratch, 0x40}.Linear(), "line\r\n$ignored", false);
  Regs r = Call(0x09, 0, {.dx = 0x40, .ds = scratch});
  EXPECT_EQ(r.al(), '$');
  Write(2, "oops");
  EXPECT_EQ(out, "ABline\r\n[err]oops");
}

TEST_F(DosServicesTest, KeyboardInput) {
  keys = {0x1E61, 0x3B00, 0x3062};  // 'a', F1, 'b'
  EXPECT_EQ(Call(0x0B, 0).al(), 0xFF);
  EXPECT_EQ(Call(0x01, 0).al(), 'a');  // echoed
  EXPECT_EQ(Call(0x07, 0).al(), 0);    // an extended key: 0, then its scan code
  EXPECT_EQ(Call(0x08, 0).al(), 0x3B);
  Regs direct = Call(0x06, 0, {.dx = 0xFF});
  EXPECT_FALSE(direct.zero());
  EXPECT_EQ(direct.al(), 'b');
  Regs none = Call(0x06, 0, {.dx = 0xFF});
  EXPECT_TRUE(none.zero());
  EXPECT_EQ(Call(0x0B, 0).al(), 0x00);
  EXPECT_EQ(out, "a");

  // Buffered input edits with backspace and stops at the buffer's size.
  out.clear();
  Type("abx\bcdefg\r");
  machine.memory().Write8(FarPtr{scratch, 0x40}.Linear(), 5);
  Call(0x0A, 0, {.dx = 0x40, .ds = scratch});
  EXPECT_EQ(machine.memory().Read8(FarPtr{scratch, 0x41}.Linear()), 4);
  EXPECT_EQ(machine.memory().ReadString(FarPtr{scratch, 0x42}.Linear(), 5), "abcd\r");
  EXPECT_EQ(out, "abx\b \bcd\r");

  // Reading handle 0 gives a line at a time with CR LF, over several reads.
  Type("hi\r");
  EXPECT_EQ(Read(0, 3), "hi\r");
  EXPECT_EQ(Read(0, 10), "\n");
}

TEST_F(DosServicesTest, DateAndTimeFollowTheVirtualClock) {
  // The BIOS tick count agrees: 10:00 is 36,000 seconds of 1,193,182 / 65,536 ticks.
  EXPECT_EQ(machine.memory().Read32(0x46C), 36000ull * kPitHz / 65536);
  Regs d = Call(0x2A, 0);
  EXPECT_EQ(d.cx(), 1994);
  EXPECT_EQ(d.dh(), 6);
  EXPECT_EQ(d.dl(), 1);
  EXPECT_EQ(d.al(), 3);  // Wednesday
  Regs t = Call(0x2C, 0);
  EXPECT_EQ(t.ch(), 10);
  EXPECT_EQ(t.cl(), 0);
  EXPECT_EQ(t.dh(), 0);

  machine.clock().AdvanceTo(machine.clock().now() + Clock::FromSeconds(3601.5));
  t = Call(0x2C, 0);
  EXPECT_EQ(t.ch(), 11);
  EXPECT_EQ(t.cl(), 0);
  EXPECT_EQ(t.dh(), 1);
  EXPECT_EQ(t.dl(), 50);

  // Setting the time just before midnight: two seconds later it is the next day.
  Regs set = Call(0x2D, 0, {.cx = 23 << 8 | 59, .dx = 59 << 8 | 0});
  EXPECT_EQ(set.al(), 0);
  machine.clock().AdvanceTo(machine.clock().now() + Clock::FromSeconds(2));
  d = Call(0x2A, 0);
  EXPECT_EQ(d.dl(), 2);
  EXPECT_EQ(d.al(), 4);
  EXPECT_EQ(Call(0x2C, 0).ch(), 0);

  EXPECT_EQ(Call(0x2B, 0, {.cx = 1999, .dx = 2 << 8 | 29}).al(), 0xFF);
  EXPECT_EQ(Call(0x2D, 0, {.cx = 24 << 8}).al(), 0xFF);
  EXPECT_EQ(Call(0x2B, 0, {.cx = 2000, .dx = 2 << 8 | 29}).al(), 0);
  d = Call(0x2A, 0);
  EXPECT_EQ(d.cx(), 2000);
  EXPECT_EQ(d.dh(), 2);
  EXPECT_EQ(d.dl(), 29);
  EXPECT_EQ(d.al(), 2);  // Tuesday

  machine.dos().SetStartDateTime(DateTime{2001, 12, 31, 8, 30, 0, 0});
  EXPECT_EQ(machine.dos().Now().year, 2001);
  EXPECT_EQ(machine.dos().Now().hour, 9);  // plus the hour the clock has run
}

TEST_F(DosServicesTest, SystemFunctions) {
  Regs v = Call(0x30, 0);
  EXPECT_EQ(v.al(), 5);
  EXPECT_EQ(v.ah(), 0);

  EXPECT_EQ(Call(0x33, 0).dl(), 0);
  Call(0x33, 1, {.dx = 1});
  EXPECT_EQ(Call(0x33, 0).dl(), 1);
  EXPECT_EQ(Call(0x33, 2, {.dx = 0}).dl(), 1);
  EXPECT_EQ(Call(0x33, 0).dl(), 0);

  Call(0x25, 0x60, {.dx = 0x1234, .ds = 0x5678});
  Regs g = Call(0x35, 0x60);
  EXPECT_EQ(g.es, 0x5678);
  EXPECT_EQ(g.bx(), 0x1234);
  EXPECT_EQ(machine.GetVector(0x60), (FarPtr{0x5678, 0x1234}));

  Regs psp = Call(0x51, 0);
  EXPECT_EQ(psp.bx(), machine.dos().root_psp());
  Call(0x50, 0, {.bx = 0x4321});
  EXPECT_EQ(Call(0x62, 0).bx(), 0x4321);
  Call(0x50, 0, {.bx = psp.bx()});

  // Absolute disk reads fail and leave the flags word on the caller's stack, as DOS does.
  machine.memory().WriteBlock(FarPtr{scratch, 0x400}.Linear(),
                              std::vector<uint8_t>{0xCD, 0x25, 0x58, 0x89, 0xE3, 0xCB});
  Regs disk;
  disk.ss = scratch;
  disk.set_sp(0x800);
  ASSERT_TRUE(machine.CallFar(FarPtr{scratch, 0x400}, {}, disk).ok());
  EXPECT_TRUE(disk.carry());
  // int 25h; pop ax; mov bx,sp; retf: after the pop the stack holds only the return address.
  EXPECT_NE(disk.ax(), 0x8002);
  EXPECT_EQ(disk.bx(), 0x800 - 4);

  // An unknown function answers AL = 0 and leaves the carry alone.
  Regs unknown;
  unknown.set_ax(0x6F55);
  unknown.set_carry(false);
  machine.Int(0x21, unknown);
  EXPECT_EQ(unknown.al(), 0);
  EXPECT_FALSE(unknown.carry());
}

}  // namespace
}  // namespace pc::dos::testing
