// The interval timer through its ports: counts read as programs read them, reloads, channel
// 2's output at port 61h, the speaker record, and the channel 2 count as a tone loop's time base.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "pc/pit.h"

namespace pc {
namespace {

// Every port access charges one tick before it happens, so the clock reads are exact.
uint64_t Now(Machine& m) {
  return m.clock().now();
}

void Skip(Machine& m, uint64_t ticks) {
  m.clock().AdvanceTo(Now(m) + ticks);
}

uint16_t ReadLatched(Machine& m, int channel) {
  m.ports().Out8(0x43, static_cast<uint8_t>(channel << 6));  // counter latch
  uint8_t low = m.ports().In8(static_cast<uint16_t>(0x40 + channel));
  uint8_t high = m.ports().In8(static_cast<uint16_t>(0x40 + channel));
  return static_cast<uint16_t>(low | high << 8);
}

struct CountCase {
  const char* name;
  uint8_t control;             // for channel 0
  std::vector<uint8_t> bytes;  // written to port 40h
  uint64_t skip;               // ticks between the last write and the latch command's access
  uint16_t expected;
};

class PitCount : public testing::TestWithParam<CountCase> {};

TEST_P(PitCount, LatchedCountIsExact) {
  const CountCase& c = GetParam();
  Machine m;
  m.ports().Out8(0x43, c.control);
  for (uint8_t b : c.bytes) m.ports().Out8(0x40, b);
  uint64_t loaded = Now(m);
  Skip(m, c.skip - 1);  // the latch command's own access is the last tick
  m.ports().Out8(0x43, 0x00);
  int access = (c.control >> 4) & 3;
  uint16_t count = 0;
  if (access == 3) {
    count = m.ports().In8(0x40);
    count = static_cast<uint16_t>(count | m.ports().In8(0x40) << 8);
  } else {
    count = static_cast<uint16_t>(m.ports().In8(0x40) << (access == 2 ? 8 : 0));
  }
  EXPECT_EQ(Now(m) - loaded, c.skip + (access == 3 ? 2 : 1));  // the reads follow the latch
  EXPECT_EQ(count, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PitCount,
    testing::Values(
        // mode 2, divisor 1000: counts 1000 down to 1, then again
        CountCase{"rate_generator", 0x34, {0xE8, 0x03}, 124, 1000 - 124},
        CountCase{"rate_generator_later_cycle", 0x34, {0xE8, 0x03}, 2501, 1000 - 501},
        // mode 3 counts by two through each half of the cycle
        CountCase{"square_wave_high_half", 0x36, {0xE8, 0x03}, 124, 1000 - 248},
        CountCase{"square_wave_low_half", 0x36, {0xE8, 0x03}, 624, 1000 - 248},
        CountCase{"square_wave_odd_low_half", 0x36, {0xE9, 0x03}, 503, 1001 - 5},
        // mode 0 counts on through zero
        CountCase{"terminal_count", 0x30, {0x10, 0x00}, 20, 0xFFFC},
        // count 0 means 65536
        CountCase{"full_count", 0x34, {0x00, 0x00}, 1, 0xFFFF},
        // counts written and read as one byte
        CountCase{"low_byte_access", 0x14, {200}, 50, 150},
        CountCase{"high_byte_access", 0x24, {0x02}, 50, 0x0100},
        CountCase{"bcd", 0x35, {0x00, 0x10}, 11, 0x0989}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(Pit, LiveReadsSampleEachByteWhenRead) {
  Machine m;
  m.ports().Out8(0x43, 0x34);
  m.ports().Out8(0x40, 0x00);
  m.ports().Out8(0x40, 0x10);  // 4096
  uint64_t loaded = Now(m);
  Skip(m, 299);
  uint8_t low = m.ports().In8(0x40);  // at loaded + 300
  uint8_t high = m.ports().In8(0x40);
  EXPECT_EQ(Now(m) - loaded, 301u);
  EXPECT_EQ(low, (4096 - 300) & 0xFF);
  EXPECT_EQ(high, (4096 - 301) >> 8);
}

TEST(Pit, LatchHoldsUntilReadAndSecondLatchIsIgnored) {
  Machine m;
  m.ports().Out8(0x43, 0x34);
  m.ports().Out8(0x40, 0x00);
  m.ports().Out8(0x40, 0x10);
  uint64_t loaded = Now(m);
  m.ports().Out8(0x43, 0x00);  // latched one tick after loading
  Skip(m, 500);
  m.ports().Out8(0x43, 0x00);  // ignored: the first latch has not been read
  uint8_t low = m.ports().In8(0x40);
  uint8_t high = m.ports().In8(0x40);
  EXPECT_EQ(low | high << 8, 4096 - 1);
  // The latch is released: the next latch sees the present count.
  uint16_t count = ReadLatched(m, 0);
  EXPECT_EQ(count, 4096 - (Now(m) - 2 - loaded));
}

TEST(Pit, ReadBackLatchesStatusThenCount) {
  Machine m;
  m.ports().Out8(0x61, 0x01);  // channel 2's gate on
  m.ports().Out8(0x43, 0xB4);  // channel 2, lo/hi, mode 2
  m.ports().Out8(0x42, 0x64);
  m.ports().Out8(0x42, 0x00);  // 100
  uint64_t loaded = Now(m);
  m.ports().Out8(0x43, 0xC8);  // read-back, count and status, channel 2
  uint64_t at = Now(m);
  uint8_t status = m.ports().In8(0x42);
  EXPECT_EQ(status, 0x80 | 0x30 | 0x04);  // output high, lo/hi, mode 2, count loaded
  uint8_t low = m.ports().In8(0x42);
  uint8_t high = m.ports().In8(0x42);
  EXPECT_EQ(low | high << 8, 100 - (at - loaded));
}

TEST(Pit, NewCountTakesEffectAtTheNextReload) {
  Machine m;
  m.ports().Out8(0x43, 0x34);
  m.ports().Out8(0x40, 0xE8);
  m.ports().Out8(0x40, 0x03);  // 1000
  uint64_t loaded = Now(m);
  m.ports().Out8(0x40, 0x2C);
  m.ports().Out8(0x40, 0x01);  // 300, while counting
  m.clock().AdvanceTo(loaded + 899);
  EXPECT_EQ(ReadLatched(m, 0), 100);  // still the old cycle at loaded + 900
  m.clock().AdvanceTo(loaded + 1000 + 49);
  EXPECT_EQ(ReadLatched(m, 0), 250);  // the new count since loaded + 1000
  m.clock().AdvanceTo(loaded + 1000 + 300 + 9);
  EXPECT_EQ(ReadLatched(m, 0), 290);
}

// Channel 2 in mode 3 with its gate open: port 61h bit 5 follows the square wave.
TEST(Pit, Channel2SquareWaveAtPort61) {
  Machine m;
  m.ports().Out8(0x61, 0x01);  // gate on, speaker off
  m.ports().Out8(0x43, 0xB6);
  m.ports().Out8(0x42, 100);
  m.ports().Out8(0x42, 0);
  uint64_t loaded = Now(m);
  int mismatches = 0, highs = 0;
  for (int i = 0; i < 400; ++i) {
    uint8_t v = m.ports().In8(0x61);
    bool expected = (Now(m) - loaded) % 100 < 50;
    if (((v & 0x20) != 0) != expected) ++mismatches;
    if (v & 0x20) ++highs;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(highs, 200);
  // With the gate closed the output stays high.
  m.ports().Out8(0x61, 0x00);
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(m.ports().In8(0x61) & 0x20);
}

TEST(Pit, SpeakerRecordsProgrammingNotEdges) {
  Machine m;
  Speaker& speaker = m.pit().speaker();
  speaker.TakeSegments();
  m.ports().Out8(0x43, 0xB6);
  m.ports().Out8(0x42, 0xA9);
  m.ports().Out8(0x42, 0x04);  // 1193: about 1 kHz
  m.ports().Out8(0x61, 0x03);  // gate and speaker on
  uint64_t on = Now(m);
  Skip(m, kPitHz / 2);  // half a second of tone: no record per edge
  m.ports().Out8(0x61, 0x00);
  uint64_t off = Now(m);
  std::vector<SpeakerSegment> segments = speaker.TakeSegments();
  ASSERT_EQ(segments.size(), 2u);
  const SpeakerSegment& tone = segments[0];
  EXPECT_EQ(tone.start_ticks, on);
  ASSERT_EQ(tone.kind, SpeakerSegment::Kind::kPeriodic);
  EXPECT_EQ(tone.period_ticks, 1193u);
  EXPECT_EQ(tone.high_ticks, 597u);
  // The tone is exact to the tick: its high time over the half second.
  uint64_t cycles = (off - on) / 1193;
  uint64_t high = tone.HighTicks(on, off);
  EXPECT_GE(high, cycles * 597);
  EXPECT_LE(high, cycles * 597 + 597);
  EXPECT_EQ(segments[1].start_ticks, off);
  EXPECT_EQ(segments[1].kind, SpeakerSegment::Kind::kLevel);
  EXPECT_FALSE(segments[1].level);
}

TEST(Pit, SpeakerFollowsTheDataBitInAToneLoop) {
  Machine m;
  Speaker& speaker = m.pit().speaker();
  speaker.TakeSegments();
  m.ports().Out8(0x61, 0x01);  // gate on, speaker off
  m.ports().Out8(0x43, 0x94);  // channel 2, low byte only, mode 2
  m.ports().Out8(0x42, 0x00);
  std::vector<uint64_t> toggles;
  for (int i = 0; i < 6; ++i) {
    m.ports().Out8(0x61, (i & 1) ? 0x01 : 0x03);
    toggles.push_back(Now(m));
    Skip(m, 100);
  }
  std::vector<SpeakerSegment> segments = speaker.TakeSegments();
  ASSERT_EQ(segments.size(), 6u);
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(segments[i].start_ticks, toggles[i]);
    EXPECT_EQ(segments[i].LevelAt(toggles[i] + 50), (i & 1) == 0) << i;
  }
}

// A square wave given a new count while it runs changes at the next half-cycle boundary; the
// speaker record and port 61h agree on the very tick.
TEST(Pit, SquareWaveChangesCountAtAHalfCycleBoundary) {
  Machine m;
  Speaker& speaker = m.pit().speaker();
  m.ports().Out8(0x61, 0x03);  // gate and speaker on
  m.ports().Out8(0x43, 0xB6);
  m.ports().Out8(0x42, 100);
  m.ports().Out8(0x42, 0);
  uint64_t loaded = Now(m);
  speaker.TakeSegments();
  Skip(m, 9);
  m.ports().Out8(0x42, 40);
  m.ports().Out8(0x42, 0);  // in the high half of the first cycle
  // The old cycle's high half runs out at +50; the new count begins with its low half.
  auto expected = [&](uint64_t t) {
    uint64_t e = t - loaded;
    if (e < 50) return true;
    if (e < 70) return false;
    return (e - 70) % 40 < 20;
  };
  int mismatches = 0;
  while (Now(m) < loaded + 300) {
    bool out = (m.ports().In8(0x61) & 0x20) != 0;
    if (out != expected(Now(m))) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
  std::vector<SpeakerSegment> segments = speaker.TakeSegments();
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].start_ticks, loaded + 50);
  for (uint64_t t = loaded + 50; t < loaded + 300; ++t)
    ASSERT_EQ(segments[0].LevelAt(t), expected(t)) << t - loaded;
}

// Mode 0 on channel 0 gives one interrupt at the end of its count and then none.
TEST(Pit, TerminalCountInterruptsOnce) {
  Machine m;
  Regs set;
  set.set_ax(0x0100);  // tick count := 0
  ASSERT_TRUE(m.Int(0x1A, set).ok());
  m.ports().Out8(0x43, 0x30);
  m.ports().Out8(0x40, 0xE8);
  m.ports().Out8(0x40, 0x03);
  uint64_t loaded = Now(m);
  m.Idle();
  EXPECT_EQ(m.memory().Read32(0x46C), 1u);
  EXPECT_EQ(Now(m), loaded + 1000 + 1);  // the poll after the skip costs a tick
  EXPECT_EQ(m.pit().NextEventTicks(Now(m)), kNever);
  m.clock().AdvanceTo(Now(m) + 10 * 65536);
  m.Poll();
  EXPECT_EQ(m.memory().Read32(0x46C), 1u);
}

// The time base of a tone loop: bit 3 of channel 2's count, read from port 42h, goes from 1 to
// 0 and back to 1 every 16 counts.
TEST(Pit, Channel2BitThreeMarksSixteenCounts) {
  Machine m;
  m.ports().Out8(0x61, 0x01);
  m.ports().Out8(0x43, 0x94);
  m.ports().Out8(0x42, 0x00);
  m.ports().Out8(0x43, 0x84);
  m.ports().In8(0x42);  // the latched byte
  // Waits until bit 3 reads `level`; a bounded number of reads, so a stuck bit fails the test.
  auto wait_for = [&](bool level) {
    for (int reads = 0; reads < 100; ++reads)
      if (((m.ports().In8(0x42) & 8) != 0) == level) return;
    ADD_FAILURE() << "bit 3 of the count is stuck";
  };
  auto wait_unit = [&] {
    wait_for(true);
    wait_for(false);
    wait_for(true);
  };
  wait_unit();
  uint64_t start = Now(m);
  for (int i = 0; i < 50; ++i) wait_unit();
  EXPECT_EQ(Now(m) - start, 50u * 16);
}

// The tone loop's time base as emulated or native code polls it, in both clock modes: each
// unit is exactly 16 counts. In virtual time the loop skips to each change of bit 3 instead of
// reading the port at every count; in real time a loop slower than the counter (here one that
// sleeps between reads) still sees every change, the clock holding at each one until read.
TEST(Pit, ToneLoopUnitsAreExactInBothClockModes) {
  for (ClockMode mode : {ClockMode::kVirtual, ClockMode::kReal}) {
    SCOPED_TRACE(mode == ClockMode::kVirtual ? "virtual" : "real");
    MachineOptions options;
    options.clock_mode = mode;
    Machine m(options);
    m.ports().Out8(0x61, 0x01);
    m.ports().Out8(0x43, 0x94);
    m.ports().Out8(0x42, 0x00);
    int reads = 0;
    auto wait_for = [&](bool level) {
      for (int n = 0; n < 100; ++n) {
        if (mode == ClockMode::kReal) std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++reads;
        if (((m.ports().In8(0x42) & 8) != 0) == level) return;
      }
      ADD_FAILURE() << "bit 3 of the count is stuck";
    };
    auto wait_unit = [&] {
      wait_for(false);
      wait_for(true);
    };
    wait_unit();
    uint64_t start = Now(m);
    reads = 0;
    for (int i = 0; i < 20; ++i) wait_unit();
    EXPECT_EQ(Now(m) - start, 20u * 16);
    // Virtual: at most three reads for each half unit instead of one for every count.
    if (mode == ClockMode::kVirtual) {
      EXPECT_LE(reads, 20 * 6);
    } else {
      EXPECT_GT(m.clock().behind_ticks(), 0u);
    }
  }
}

TEST(SpeakerSegment, HighTicksCountsExactly) {
  SpeakerSegment s;
  s.kind = SpeakerSegment::Kind::kPeriodic;
  s.period_ticks = 10;
  s.high_ticks = 3;
  s.phase_origin = 1005;  // periods begin at ...995, 1005, 1015...
  struct Span {
    uint64_t from, to, high;
  };
  for (Span span : {Span{1005, 1015, 3}, Span{1006, 1016, 3}, Span{1007, 1009, 1},
                    Span{995, 1035, 12}, Span{1000, 1001, 0}, Span{997, 1006, 1 + 1}}) {
    EXPECT_EQ(s.HighTicks(span.from, span.to), span.high) << span.from << "-" << span.to;
    uint64_t brute = 0;
    for (uint64_t t = span.from; t < span.to; ++t) brute += s.LevelAt(t);
    EXPECT_EQ(brute, span.high);
  }
}

}  // namespace
}  // namespace pc
