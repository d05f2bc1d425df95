// Programs that poll the time: reading the tick count through int 1Ah, the tick word in the
// BIOS data area or the timer's counters in a tight loop lets virtual time jump to the next
// tick, so the wait costs a few hundred instructions instead of the millions it would take
// to run through, and it still ends at the same tick every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint16_t kCodeSeg = 0x2000;
constexpr uint64_t kTicksPerBiosTick = 65536;
constexpr int kWaitTicks = 18;

// mov ah,0; int 1Ah; mov bx,dx; again: mov ah,0; int 1Ah; mov ax,dx; sub ax,bx;
// cmp ax,18; jb again; retf
const std::vector<uint8_t> kTimeServiceLoop = {0xB4, 0x00,       0xCD, 0x1A, 0x89, 0xD3, 0xB4,
                                               0x00, 0xCD,       0x1A, 0x89, 0xD0, 0x29, 0xD8,
                                               0x3D, kWaitTicks, 0x00, 0x72, 0xF3, 0xCB};
// mov ax,40h; mov es,ax; mov bx,[es:6Ch]; again: mov al,0; out 43h,al; in al,40h; in al,40h;
// mov ax,[es:6Ch]; sub ax,bx; cmp ax,18; jb again; retf
const std::vector<uint8_t> kCounterLoop = {
    0xB8, 0x40, 0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x1E, 0x6C, 0x00, 0xB0,       0x00, 0xE6, 0x43, 0xE4,
    0x40, 0xE4, 0x40, 0x26, 0xA1, 0x6C, 0x00, 0x29, 0xD8, 0x3D, kWaitTicks, 0x00, 0x72, 0xED, 0xCB};
// The same wait reading only the tick word: a loop that changes nothing, waiting for the
// timer interrupt to move the word.
const std::vector<uint8_t> kTickWordLoop = {0xB8, 0x40,       0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x1E,
                                            0x6C, 0x00,       0x26, 0xA1, 0x6C, 0x00, 0x29, 0xD8,
                                            0x3D, kWaitTicks, 0x00, 0x72, 0xF5, 0xCB};

struct Wait {
  uint64_t virtual_ticks = 0;
  uint64_t instructions = 0;
  uint32_t bios_ticks = 0;
};

Wait RunWait(const std::vector<uint8_t>& code) {
  Machine m;
  m.memory().WriteBlock(FarPtr{kCodeSeg, 0}.Linear(), code);
  const uint64_t start = m.clock().now();
  const uint64_t instructions = m.instructions_executed();
  const uint32_t ticks = m.memory().Read32(bios::bda::At(bios::bda::kTickCount));
  Regs r;
  const RunResult result = m.CallFar(FarPtr{kCodeSeg, 0}, {}, r);
  EXPECT_TRUE(result.ok()) << result.message;
  return Wait{m.clock().now() - start, m.instructions_executed() - instructions,
              m.memory().Read32(bios::bda::At(bios::bda::kTickCount)) - ticks};
}

TEST(Polling, TimeReadsInATightLoopSkipToTheNextTick) {
  for (const auto& code : {kTimeServiceLoop, kCounterLoop}) {
    const Wait wait = RunWait(code);
    EXPECT_EQ(wait.bios_ticks, uint32_t{kWaitTicks});
    // The wait ends at the tick it waited for, and runs only a few instructions per tick.
    EXPECT_GE(wait.virtual_ticks, (kWaitTicks - 1) * kTicksPerBiosTick);
    EXPECT_LE(wait.virtual_ticks, (kWaitTicks + 1) * kTicksPerBiosTick);
    EXPECT_LT(wait.instructions, uint64_t{kWaitTicks} * 1000);
    // The same wait again ends at the same virtual time.
    EXPECT_EQ(RunWait(code).virtual_ticks, wait.virtual_ticks);
  }
}

TEST(Polling, ReadingTheTickWordSkipsToTheNextTick) {
  const Wait wait = RunWait(kTickWordLoop);
  EXPECT_EQ(wait.bios_ticks, uint32_t{kWaitTicks});
  EXPECT_GE(wait.virtual_ticks, (kWaitTicks - 1) * kTicksPerBiosTick);
  EXPECT_LE(wait.virtual_ticks, (kWaitTicks + 1) * kTicksPerBiosTick);
  // A few hundred passes of the loop per tick, not the tick's worth of them.
  EXPECT_LT(wait.instructions, uint64_t{kWaitTicks} * 2000);
  EXPECT_EQ(RunWait(kTickWordLoop).virtual_ticks, wait.virtual_ticks);
}

TEST(Polling, LoopsThatChangeSomethingRunUntilTheTick) {
  // Each waits two ticks on the tick word while doing a little more per pass: writing a byte
  // (the same one each time), counting in a register, or reading a timer port.
  // mov ax,40h; mov es,ax; mov bx,[es:6Ch]; again: <work>; mov ax,[es:6Ch]; sub ax,bx;
  // cmp ax,2; jb again; retf
  const std::vector<std::vector<uint8_t>> works = {
      {0x26, 0xA2, 0xF0, 0x00},  // mov [es:0F0h],al
      {0x41},                    // inc cx
      {0xE4, 0x61},              // in al,61h
  };
  for (const std::vector<uint8_t>& work : works) {
    std::vector<uint8_t> code = {0xB8, 0x40, 0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x1E, 0x6C, 0x00};
    code.insert(code.end(), work.begin(), work.end());
    const std::vector<uint8_t> tail = {0x26, 0xA1, 0x6C, 0x00, 0x29, 0xD8, 0x3D, 0x02, 0x00};
    code.insert(code.end(), tail.begin(), tail.end());
    const int back = -static_cast<int>(work.size() + tail.size() + 2);
    code.push_back(0x72);
    code.push_back(static_cast<uint8_t>(back));
    code.push_back(0xCB);
    const Wait wait = RunWait(code);
    EXPECT_EQ(wait.bios_ticks, 2u);
    EXPECT_GT(wait.instructions, 2 * kTicksPerBiosTick) << "work of " << work.size() << " bytes";
  }
}

TEST(Polling, TimeReadsFarApartKeepTheirTime) {
  // Each read is followed by a long stretch of work: no read may skip time, so the loop
  // runs until the tick by its own instructions.
  const std::vector<uint8_t> code = {0xB4, 0x00, 0xCD, 0x1A, 0x89, 0xD3,        // first read
                                     0xB4, 0x00, 0xCD, 0x1A,                    // again: read
                                     0xB9, 0x20, 0x4E,                          // mov cx,20000
                                     0xE2, 0xFE,                                // loop $
                                     0x89, 0xD0, 0x29, 0xD8, 0x3D, 0x02, 0x00,  // elapsed, 2
                                     0x72, 0xEE, 0xCB};
  const Wait wait = RunWait(code);
  EXPECT_EQ(wait.bios_ticks, 2u);
  EXPECT_GT(wait.instructions, 2 * kTicksPerBiosTick);
}

}  // namespace
}  // namespace pc
