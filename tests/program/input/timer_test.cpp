// The fine clock on the virtual PC: times follow the machine's clock count for count, marks
// give exact milliseconds, waits skip virtual time to their deadline (across midnight too)
// and end early on a key unless abort is off.
#include <gtest/gtest.h>

#include "input_test_support.h"
#include "pc/pit.h"

namespace kesto::testing {
namespace {

using TimerTest = InputTest;

uint64_t Now(pc::Machine& machine) {
  return machine.clock().now();
}

// Lets `counts` of clock time pass as an idle program sees it: every timer tick is taken.
void Pass(pc::Machine& machine, uint64_t counts) {
  const uint64_t until = Now(machine) + counts;
  while (Now(machine) < until) machine.Idle(until);
}

TEST_F(TimerTest, TimerInitProgramsAnEvenCountAndMakesUpTheTick) {
  const uint32_t ticks = BiosTicks();
  timer.TimerInit();
  EXPECT_EQ(BiosTicks(), ticks + 1);
  const uint16_t first = machine.pit().CountNow(0);
  machine.clock().AdvanceTo(Now(machine) + 1000);
  EXPECT_EQ(static_cast<uint16_t>(first - machine.pit().CountNow(0)), 1000);
  timer.TimerInit();  // once until re-armed
  EXPECT_EQ(BiosTicks(), ticks + 1);
  timer.Rearm();
  EXPECT_EQ(BiosTicks(), ticks + 2);
}

TEST_F(TimerTest, TimeFollowsTheClockAcrossTicks) {
  timer.TimerInit();
  Time last = timer.ReadTime();
  uint64_t last_clock = Now(machine);
  // steps of every size around the tick edges, for more than 40 ticks
  for (uint64_t step = 1; step < 60000; step = step * 3 + 7) {
    for (int i = 0; i < 8; ++i) {
      machine.clock().AdvanceTo(Now(machine) + step);
      const Time time = timer.ReadTime();
      const uint64_t clock = Now(machine);
      ASSERT_GT(time, last);
      // the reads themselves cost a few counts; the two clocks never drift apart
      const int64_t drift =
          static_cast<int64_t>(time - last) - static_cast<int64_t>(clock - last_clock);
      ASSERT_LE(std::abs(drift), 8) << "step " << step;
      last = time;
      last_clock = clock;
    }
  }
}

TEST_F(TimerTest, ElapsedMilliseconds) {
  const struct {
    uint64_t counts;
    uint32_t ms;
  } cases[] = {{0, 0},
               {1180, 0},
               {1193 * 5, 5},
               {1193182, 1000},
               {65536 * 18, 988},
               {1193182ull * 3600, 3600548}};  // 2^32 counts taken as 3,600,140 ms
  for (const auto& c : cases) {
    const Time mark = timer.MarkTime();
    Pass(machine, c.counts);
    EXPECT_EQ(timer.ElapsedMs(mark), c.ms) << c.counts;
  }
}

TEST_F(TimerTest, WaitsSkipToTheirDeadline) {
  const Time mark = timer.MarkTime();
  const uint64_t start = Now(machine);
  EXPECT_FALSE(timer.WaitHundredths(150, mark));
  const uint64_t waited = Now(machine) - start;
  EXPECT_GE(waited, 150u * kCountsPerHundredth - 16);
  EXPECT_LE(waited, 150u * kCountsPerHundredth + 16);
  EXPECT_EQ(timer.ElapsedMs(mark), 1500u);
  // a deadline already passed returns at once
  const uint64_t before = Now(machine);
  EXPECT_FALSE(timer.WaitHundredths(100, mark));
  EXPECT_LT(Now(machine) - before, 50u);
  EXPECT_FALSE(timer.WaitUntil(mark));
  EXPECT_LT(Now(machine) - before, 100u);
}

TEST_F(TimerTest, WaitAcrossMidnightLastsItsFullLength) {
  SetBiosTicks(kTicksPerDay - 10);  // about half a second before midnight
  const Time mark = timer.MarkTime();
  const uint64_t start = Now(machine);
  EXPECT_FALSE(timer.WaitHundredths(200, mark));
  EXPECT_NEAR(static_cast<double>(Now(machine) - start), 200.0 * kCountsPerHundredth, 16);
  EXPECT_LT(BiosTicks(), 40u);  // the count went round
  EXPECT_EQ(timer.ElapsedMs(mark), 2000u);
  // an absolute deadline after midnight, given past the day's end
  SetBiosTicks(kTicksPerDay - 5);
  const Time now = timer.ReadTime();
  const uint64_t at = Now(machine);
  EXPECT_FALSE(timer.WaitUntil(now + (Time{10} << 16)));
  EXPECT_NEAR(static_cast<double>(Now(machine) - at), 10.0 * 65536, 16);
}

TEST_F(TimerTest, KeyEndsTheWaitUnlessAbortIsOff) {
  PutBiosKey(0x1E61);
  const Time mark = timer.MarkTime();
  const uint64_t start = Now(machine);
  EXPECT_TRUE(timer.WaitHundredths(500, mark));
  EXPECT_LT(Now(machine) - start, 100u);
  EXPECT_FALSE(BiosBufferEmpty());  // the key stays for the key check
  settings.abort_disabled = 1;
  EXPECT_FALSE(timer.WaitHundredths(500, mark));
  EXPECT_GE(Now(machine) - start, 500u * kCountsPerHundredth - 16);
  EXPECT_FALSE(BiosBufferEmpty());
  // keys already taken from the BIOS do not end a wait
  settings.abort_disabled = 0;
  keyboard.ReadKey();
  keyboard.PushKey(97);
  EXPECT_FALSE(timer.WaitHundredths(10, timer.MarkTime()));
}

TEST_F(TimerTest, NocliReadsWholeTicks) {
  settings.nocli = 1;
  const Time mark = timer.MarkTime();
  EXPECT_EQ(mark & 0xFFFF, 0u);
  uint32_t last = 0;
  uint32_t ticks = 0;
  for (int ms = 0; ms < 300; ++ms) {
    machine.clock().AdvanceTo(Now(machine) + kCountsPerMs);
    const uint32_t elapsed = timer.ElapsedMs(mark);
    if (elapsed != last) {
      ++ticks;  // 54.9 ms each
      EXPECT_EQ(elapsed, ticks * 65536 / kCountsPerMs);
      last = elapsed;
    }
  }
  EXPECT_GE(ticks, 5u);
}

}  // namespace
}  // namespace kesto::testing
