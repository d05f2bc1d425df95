// The system BIOS: data area and ROM bytes at start, the timer interrupt with the tick count,
// midnight and a user hook in emulated code, the time services and the small services.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"

namespace pc {
namespace {

namespace bda = bios::bda;

constexpr uint16_t kCodeSeg = 0x2000;

Regs Call(Machine& m, uint8_t vector, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.set_ax(ax);
  r.set_cx(cx);
  r.set_dx(dx);
  EXPECT_TRUE(m.Int(vector, r).ok());
  return r;
}

uint32_t TickCount(Machine& m) {
  return m.memory().Read32(bda::At(bda::kTickCount));
}

// Lets the machine run through `n` timer interrupts.
void RunTicks(Machine& m, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t before = TickCount(m);
    for (int guard = 0; guard < 1000 && TickCount(m) == before; ++guard) m.Idle();
  }
}

TEST(Bios, DataAreaAndRomAtStart) {
  MachineOptions options;
  options.profile.conventional_kb = 512;
  options.profile.model_byte = 0xFA;
  options.profile.rom_strings = {{0xC0040, "TEST ROM"}};
  Machine m(options);
  Memory& mem = m.memory();
  EXPECT_EQ(mem.Read16(bda::At(bda::kEquipment)) & 0x30, 0x20);  // 80x25 colour
  EXPECT_EQ(mem.Read16(bda::At(bda::kMemorySizeKb)), 512);
  EXPECT_EQ(mem.Read16(bda::At(bda::kKeyBufferHead)), 0x1E);
  EXPECT_EQ(mem.Read16(bda::At(bda::kKeyBufferTail)), 0x1E);
  EXPECT_EQ(mem.Read16(bda::At(bda::kKeyBufferStart)), 0x1E);
  EXPECT_EQ(mem.Read16(bda::At(bda::kKeyBufferEnd)), 0x3E);
  EXPECT_LT(TickCount(m), bda::kTicksPerDay);
  EXPECT_EQ(mem.Read8(FarPtr{0xF000, 0xFFFE}), 0xFA);
  EXPECT_EQ(mem.ReadString(FarPtr{0xF000, 0xFFF5}.Linear(), 8), options.profile.bios_date);
  EXPECT_EQ(mem.ReadString(0xC0040, 8), "TEST ROM");
  EXPECT_EQ(Call(m, 0x11, 0).ax() & 0x30, 0x20);
  EXPECT_EQ(Call(m, 0x12, 0).ax(), 512);
  for (int n = 0; n < 256; ++n) EXPECT_FALSE(m.GetVector(static_cast<uint8_t>(n)).IsNull()) << n;

  MachineOptions mono;
  mono.profile.adapter = AdapterKind::kHercules;
  Machine h(mono);
  EXPECT_EQ(h.memory().Read16(bda::At(bda::kEquipment)) & 0x30, 0x30);
}

TEST(Bios, TimerInterruptCountsTicks) {
  Machine m;
  Call(m, 0x1A, 0x0100, 0, 0);  // tick count := 0
  uint64_t start = m.clock().now();
  RunTicks(m, 10);
  EXPECT_EQ(TickCount(m), 10u);
  // Channel 0 runs at 65536 counts per tick: ten ticks are ten periods of the clock.
  EXPECT_EQ((m.clock().now() - start) / 65536, 10u);
  Regs r = Call(m, 0x1A, 0x0000);
  EXPECT_EQ(r.cx(), 0);
  EXPECT_EQ(r.dx(), 10);
  EXPECT_EQ(r.al(), 0);
}

TEST(Bios, MidnightWrapsTheCountAndFlagsIt) {
  Machine m;
  uint32_t last = bda::kTicksPerDay - 2;
  Call(m, 0x1A, 0x0100, static_cast<uint16_t>(last >> 16), static_cast<uint16_t>(last));
  RunTicks(m, 1);
  EXPECT_EQ(TickCount(m), bda::kTicksPerDay - 1);
  RunTicks(m, 1);
  EXPECT_EQ(TickCount(m), 0u);
  Regs r = Call(m, 0x1A, 0x0000);
  EXPECT_EQ(r.al(), 1);  // midnight passed, reported once
  EXPECT_EQ(uint32_t{r.cx()} << 16 | r.dx(), 0u);
  EXPECT_EQ(Call(m, 0x1A, 0x0000).al(), 0);
}

// A timer hook in emulated code: int 1Ch counts ticks in memory while an emulated loop, with
// interrupts enabled, waits for three of them.
TEST(Bios, EmulatedTimerHookRunsOnEveryTick) {
  Machine m;
  std::vector<uint8_t> code = {
      // 2000:0000 main: sti; wait until the counter reaches 3; retf
      0xFB,                                // sti
      0x2E, 0x83, 0x3E, 0x00, 0x02, 0x03,  // cmp word [cs:0200h],3
      0x72, 0xF8,                          // jb $-6 (back to the cmp)
      0xCB,                                // retf
  };
  std::vector<uint8_t> hook = {
      0x2E, 0xFF, 0x06, 0x00, 0x02,  // inc word [cs:0200h]
      0xCF,                          // iret
  };
  m.memory().WriteBlock(FarPtr{kCodeSeg, 0}.Linear(), code);
  m.memory().WriteBlock(FarPtr{kCodeSeg, 0x100}.Linear(), hook);
  m.memory().Write16(FarPtr{kCodeSeg, 0x200}, 0);
  m.SetVector(0x1C, FarPtr{kCodeSeg, 0x100});
  Call(m, 0x1A, 0x0100, 0, 0);
  Regs r;
  RunResult result = m.CallFar(FarPtr{kCodeSeg, 0}, {}, r, 50'000'000);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(m.memory().Read16(FarPtr{kCodeSeg, 0x200}), 3);
  EXPECT_EQ(TickCount(m), 3u);
}

TEST(Bios, RealTimeClockRunsOnTheMachineClock) {
  Machine m;
  m.bios().SetTimeOfDay(bios::DateTime{2024, 2, 29, 23, 59, 58});
  // The tick count follows the time of day: 86398 s after midnight.
  EXPECT_EQ(TickCount(m), 86398ull * kPitHz / 65536);
  m.clock().AdvanceTo(m.clock().now() + Clock::FromSeconds(3));
  Regs date = Call(m, 0x1A, 0x0400);
  EXPECT_FALSE(date.carry());
  EXPECT_EQ(date.cx(), 0x2024);
  EXPECT_EQ(date.dx(), 0x0301);  // leap day passed into March
  Regs time = Call(m, 0x1A, 0x0200);
  EXPECT_EQ(time.cx(), 0x0000);  // 00:00
  EXPECT_EQ(time.dh(), 0x01);
  // Setting the time keeps the date.
  Call(m, 0x1A, 0x0300, 0x1234, 0x5600);
  EXPECT_EQ(m.bios().ReadRealTimeClock(), (bios::DateTime{2024, 3, 1, 12, 34, 56}));
  EXPECT_TRUE(Call(m, 0x1A, 0x0500, 0x1999, 0x1301).carry());  // month 13
}

TEST(Bios, SystemAndMultiplexServices) {
  Machine m;
  Regs ext = Call(m, 0x15, 0x8800);
  EXPECT_FALSE(ext.carry());
  EXPECT_EQ(ext.ax(), 0);
  Regs unknown = Call(m, 0x15, 0xC000);
  EXPECT_TRUE(unknown.carry());
  EXPECT_EQ(unknown.ah(), 0x86);
  uint64_t before = m.clock().now();
  Call(m, 0x15, 0x8600, 0x0001, 0x0000);  // wait 65536 us
  EXPECT_GE(m.clock().now() - before, 65536ull * kPitHz / 1000000);
  EXPECT_EQ(Call(m, 0x2F, 0x1680).ax(), 0x1600);
  EXPECT_EQ(Call(m, 0x2F, 0xC800).ax(), 0xC800);  // nothing installed answers
  // Releasing the time slice again and again lets virtual time reach the next tick.
  Call(m, 0x1A, 0x0100, 0, 0);
  for (int i = 0; i < 100; ++i) Call(m, 0x2F, 0x1680);
  EXPECT_GT(TickCount(m), 0u);
}

}  // namespace
}  // namespace pc
