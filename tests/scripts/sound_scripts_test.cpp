// note and noise in whole runs: the WAV capture of each script is cut into its tones, and each
// tone's pitch, duty and length are measured from the samples (rising and falling edges of the
// square wave), against the figures the timer's own arithmetic gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "flow_run_support.h"

namespace kesto::testing {
namespace {

constexpr double kRate = 44100;
constexpr double kPitHz = 1193182;

// A tone of a period of `units` (16 timer counts each).
constexpr double UnitsHz(double units) {
  return kPitHz / (16 * units);
}

struct Tone {
  double start_s = 0, end_s = 0;  // first and last rising edge
  double hz = 0;                  // median over windows of 10 periods
  double duty = 0;                // mean share of each period spent high
};

std::vector<int16_t> ReadSamples(const std::string& wav) {
  std::vector<int16_t> s(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
  return s;
}

// The square wave's edges are jumps of more than a quarter of full scale; tones are runs of
// rising edges no further apart than `gap_s`.
std::vector<Tone> FindTones(const std::vector<int16_t>& s, double gap_s = 0.02) {
  std::vector<size_t> rise, fall;
  for (size_t i = 2; i < s.size(); ++i) {
    if (s[i] - s[i - 1] > 4000 && s[i - 1] - s[i - 2] <= 4000) rise.push_back(i);
    if (s[i] - s[i - 1] < -4000 && s[i - 1] - s[i - 2] >= -4000) fall.push_back(i);
  }
  std::vector<Tone> tones;
  size_t first = 0;
  for (size_t i = 1; i <= rise.size(); ++i) {
    if (i < rise.size() && double(rise[i] - rise[i - 1]) <= gap_s * kRate) continue;
    if (i - first >= 12) {
      Tone t;
      t.start_s = double(rise[first]) / kRate;
      t.end_s = double(rise[i - 1]) / kRate;
      std::vector<double> hz;
      for (size_t k = first; k + 10 < i; ++k)
        hz.push_back(10 * kRate / double(rise[k + 10] - rise[k]));
      std::nth_element(hz.begin(), hz.begin() + ptrdiff_t(hz.size() / 2), hz.end());
      t.hz = hz[hz.size() / 2];
      double high = 0;
      size_t n = 0;
      for (size_t k = first; k + 1 < i; ++k) {
        auto f = std::upper_bound(fall.begin(), fall.end(), rise[k]);
        if (f == fall.end() || *f > rise[k + 1]) continue;
        high += double(*f - rise[k]) / double(rise[k + 1] - rise[k]);
        ++n;
      }
      t.duty = n ? high / double(n) : 0;
      tones.push_back(t);
    }
    first = i;
  }
  return tones;
}

class SoundScriptsTest : public ScriptRunTest {
 public:
  void SetUp() override {
    ScriptRunTest::SetUp();
    host_options_ = {"--audio=sound.wav"};
  }
  std::vector<Tone> Tones(const std::string& script, double gap_s = 0.02) {
    const ScriptRun run = Run(script);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return FindTones(ReadSamples(host::test::ReadFile(dir_ / "sound.wav")), gap_s);
  }
};

struct ExpectTone {
  double hz, duty, length_s;
};

TEST_F(SoundScriptsTest, NotesHaveTheirPitchDutyAndLength) {
  struct Case {
    std::string script;
    std::vector<ExpectTone> tones;
  } cases[] = {
      {"note 200 50 100", {{UnitsHz(200), 0.5, 1.0}}},
      // a fraction is a text ("1/4" unquoted is a division, 0)
      {"note 200 \"1/4\" 100", {{UnitsHz(200), 0.25, 1.0}}},
      {"note 200 75 50", {{UnitsHz(200), 0.75, 0.5}}},
      // relative: the second note's period is 100 + 100
      {"note 100 50 20\nnote 0 0 20\nnote 100 50 20 r",
       {{UnitsHz(100), 0.5, 0.2}, {UnitsHz(200), 0.5, 0.2}}},
      {"noise 100 100 50", {{UnitsHz(100), 0.5, 0.5}}},
      {"noise 100 50 -20", {{UnitsHz(150), 100.0 / 150, 0.2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<Tone> tones = Tones(c.script);
    ASSERT_EQ(tones.size(), c.tones.size());
    for (size_t i = 0; i < tones.size(); ++i) {
      SCOPED_TRACE(i);
      const ExpectTone& e = c.tones[i];
      EXPECT_NEAR(tones[i].hz, e.hz, e.hz * 0.002);
      EXPECT_NEAR(tones[i].duty, e.duty, 0.03);
      // first to last rising edge: the length less up to two periods
      const double length_s = tones[i].end_s - tones[i].start_s;
      EXPECT_GE(length_s, e.length_s - 2 / e.hz - 2 / kRate);
      EXPECT_LE(length_s, e.length_s + 2 / kRate);
    }
  }
}

TEST_F(SoundScriptsTest, RestsAreSilentAndLastTheirTime) {
  std::vector<Tone> tones = Tones("note 200 50 50\nnote 0 0 50\nnote 100 50 50");
  ASSERT_EQ(tones.size(), 2u);
  // the rest is measured from its own command, right after the first tone ended
  EXPECT_NEAR(tones[1].start_s - tones[0].end_s, 0.5, 0.01);
  EXPECT_NEAR(tones[1].hz, UnitsHz(100), UnitsHz(100) * 0.002);
}

TEST_F(SoundScriptsTest, NoiseSweepsThroughItsHalfPeriods) {
  // eleven steps of 10 hundredths, half-periods 100 to 110, one after the other
  std::vector<Tone> tones = Tones("noise 100 110 100", 0.02);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].end_s - tones[0].start_s, 1.1, 0.01);
  const std::vector<int16_t> s = ReadSamples(host::test::ReadFile(dir_ / "sound.wav"));
  auto hz_between = [&](double from_s, double to_s) {
    std::vector<Tone> part = FindTones(std::vector<int16_t>(s.begin() + ptrdiff_t(from_s * kRate),
                                                            s.begin() + ptrdiff_t(to_s * kRate)));
    return part.empty() ? 0.0 : part[0].hz;
  };
  const double t0 = tones[0].start_s;
  EXPECT_NEAR(hz_between(t0 + 0.01, t0 + 0.09), UnitsHz(200), UnitsHz(200) * 0.003);
  EXPECT_NEAR(hz_between(t0 + 0.51, t0 + 0.59), UnitsHz(210), UnitsHz(210) * 0.003);
  EXPECT_NEAR(hz_between(t0 + 1.01, t0 + 1.09), UnitsHz(220), UnitsHz(220) * 0.003);
  // downwards, and quicker than one hundredth a step: 200 to 100 in 50 hundredths, step 2
  std::vector<Tone> down = Tones("noise 200 100 50", 0.02);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_NEAR(down[0].end_s - down[0].start_s, 0.51, 0.02);
}

TEST_F(SoundScriptsTest, ToneTimeReachesTheClock) {
  // The BIOS tick count is corrected by the tone's length, so elapsed time counts it; a rest
  // waits its time and a key ends it early.
  for (auto [script, keys, low, high] :
       {std::tuple{"timer\nnote 200 50 100\nset o @elapsed", "", 1000, 1070},
        std::tuple{"timer\nnote 100 50 300\nset o @elapsed", "", 3000, 3070},
        std::tuple{"timer\nnote 0 0 50\nset o @elapsed", "", 500, 505},
        std::tuple{"timer\nnote 0 0 50\nset o @elapsed", "@0.2 x", 190, 210}}) {
    SCOPED_TRACE(script);
    const ScriptRun run = Run(script, keys);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const int elapsed = std::atoi(run.out.c_str());
    EXPECT_GE(elapsed, low) << run.out;
    EXPECT_LE(elapsed, high) << run.out;
  }
}

TEST_F(SoundScriptsTest, OutOfRangeArgumentsAreError22) {
  for (const char* script : {"note 1 50 10", "note 100 50 2000", "note 100 50 -1"}) {
    SCOPED_TRACE(script);
    const ScriptRun run = Run(script);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "test.txt(2): Illegal argument(s)\r\n");
  }
}

}  // namespace
}  // namespace kesto::testing
