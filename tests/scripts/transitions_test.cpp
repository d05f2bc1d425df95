// Transitions through kestort, in every mode family: each of the 25 effects ends on exactly the
// frame a plain putup of the same picture gives, shows a frame between the old and the new
// picture half-way, and lasts the steps of its pattern times its step time on the virtual
// clock; edge lines, clips at an offset, windows, keys during a transition and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "video_run_support.h"

namespace {

namespace fs = std::filesystem;
using video_test::Picture;
using video_test::Points;
using video_test::ReadPng;

struct Mode {
  const char* name;
  int width, height;  // pixels
  int pixels_per_column;
  const char* machine = "svga";
};

struct ShowRun {
  int exit_code = 0;
  std::string err, out;
  std::vector<Picture> shots;
};

// The steps each pattern takes and the count its step time is divided by, for W + 1 columns
// and H + 1 rows.
struct Counts {
  uint32_t steps, begin;
};
Counts Expected(int effect, int32_t W, int32_t H) {
  const uint32_t w = static_cast<uint32_t>(W + 1), h = static_cast<uint32_t>(H + 1);
  const uint32_t box = static_cast<uint32_t>(std::min(H / 2, W / 2)) + 1;
  const uint32_t rows_half = static_cast<uint32_t>(H / 2) + 1;
  switch (effect) {
    case 1:
    case 2:
    case 5:
    case 25:
      return {w, w};
    case 3:
    case 4:
      return {w / 2 + 1, w / 2 + 1};
    case 6:
    case 7:
      return {2 * w, 2 * w};
    case 8:
      return {std::max(w / 2, 1u), w / 2 + 1};
    case 9:
    case 10:
    case 19:
      return {h, h};
    case 11:
    case 12:
      return {rows_half, rows_half};
    case 13:
      return {(h + 1) / 2, std::max(h / 2, 1u)};
    case 14:
      return {std::max(h / 2, 1u), std::max(h / 2, 1u)};
    case 15:
    case 17:
      return {2 * h, 2 * h};
    case 16:
      return {4 * (h / 2) + 2, w + h};
    case 18:
      return {2 * h, w + h};
    case 20:
      return {w * h - 1, w * h};
    case 21:
      return {w + h + 1, w + h + 2};
    case 22:
    case 23:
      return {box, box};
    case 24:
      return {2 * (w + h), 2 * (w + h)};
    default:
      return {0, 0};
  }
}

// Milliseconds a transition of `speed` hundredths takes: its steps times the step time in
// counts of the 1,193,182 Hz clock, at 1,193 counts a millisecond.
int32_t DurationMs(int effect, int32_t W, int32_t H, uint32_t speed) {
  const Counts c = Expected(effect, W, H);
  const uint64_t step = uint64_t{speed} * 11931 / c.begin;
  return static_cast<int32_t>(step * c.steps / 1193);
}

class TransitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_transitions_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `script` (lines ending in \n) with a screenshot at each of `at` seconds and one at
  // the end.
  ShowRun RunScript(const std::string& script, const std::vector<double>& at,
                    const std::string& keys = "", const std::string& machine = "svga") {
    std::string text;
    for (char c : script) {
      if (c == '\n') text += '\r';
      text += c;
    }
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << text;
    const host::test::ProcessResult made = host::test::RunProcess(
        {host::test::ToolPath("kltool").string(), "create", "show.kl", "intro.txt"}, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=60", "--machine=" + machine};
    std::vector<fs::path> shots;
    for (size_t i = 0; i <= at.size(); ++i) {
      shots.push_back(dir_ / ("shot" + std::to_string(i) + ".png"));
      fs::remove(shots.back());
      std::string option = "--screenshot=" + shots.back().filename().string();
      if (i < at.size()) option += "@" + std::to_string(at[i]);
      argv.push_back(option);
    }
    if (!keys.empty()) argv.push_back("--keys=" + keys);
    for (const char* w : {"show", "intro", "/s", "/d", "/e"}) argv.push_back(w);
    fs::remove(dir_ / "out.txt");
    const host::test::ProcessResult run = host::test::RunProcess(argv, dir_);
    ShowRun result;
    result.exit_code = run.exit_code;
    result.err = run.err;
    if (fs::exists(dir_ / "out.txt")) result.out = host::test::ReadFile(dir_ / "out.txt");
    if (result.out.ends_with("\r\n")) result.out.resize(result.out.size() - 2);
    for (const fs::path& p : shots) {
      result.shots.emplace_back();
      EXPECT_TRUE(ReadPng(p, result.shots.back())) << p << " " << run.err;
    }
    return result;
  }

  fs::path dir_;
};

// The new picture (p1): colour 1 crossed by lines and a circle of colour 0, then the old screen
// of colour 0 with a bar of colour 1 at the bottom, so that no frame between is either.
std::string Scene(const Mode& m) {
  const std::string mx = std::to_string(m.width - 1), my = std::to_string(m.height - 1);
  return std::string("video ") + m.name + "\ncolor 1\nrect 0 0 " + mx + " " + my +
         "\ncolor 0\nline 0 0 " + mx + " " + my + "\nline 0 " + my + " " + mx + " 0\ncircle " +
         std::to_string(m.width / 2) + " " + std::to_string(m.height / 2) + " " +
         std::to_string(m.height / 3) + "\npgetbuf 1\nrect 0 0 " + mx + " " + my +
         "\ncolor 1\nrect 0 0 " + mx + " 3\n";
}

const Mode kModes[] = {
    {"l", 320, 200, 1},              // packed 8-bit
    {"m", 640, 480, 8},              // 16-colour planes
    {"a", 320, 200, 4},              // CGA, interleaved rows, 2 bits a pixel
    {"h", 720, 348, 8, "hercules"},  // four interleaved banks, 1 bit
    {"n", 720, 348, 8, "incolor"},   // four interleaved banks in four planes
    {"s2", 640, 480, 1},
    {"l3", 320, 200, 1},  // HiColor and true colour, banked
    {"w", 360, 480, 1},   // unchained 256 colours
};

class EveryEffect : public TransitionsTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(EveryEffect, EndsOnThePutupFrameAfterItsStepsWithFramesBetween) {
  const Mode& m = GetParam();
  const std::string setup = Scene(m);
  // the old screen, then the picture put directly
  const ShowRun direct = RunScript(setup + "wait 100\nputup p1\n", {0.9}, "", m.machine);
  ASSERT_EQ(direct.err, "");
  const Picture &old_frame = direct.shots[0], &new_frame = direct.shots[1];
  ASSERT_NE(old_frame.rgb, new_frame.rgb);
  const int32_t W = m.width / m.pixels_per_column - 1, H = m.height - 1;
  // ten seconds, so that each step's work fits in its time even at a unit a step
  constexpr uint32_t kSpeed = 1000;
  for (int effect = 1; effect <= 25; ++effect) {
    SCOPED_TRACE(std::string(m.name) + " effect " + std::to_string(effect));
    const ShowRun run =
        RunScript(setup + "timer\npfade " + std::to_string(effect) + " p1 " +
                      std::to_string(kSpeed) + "\nset e @elapsed\nsend out.txt @e\n",
                  {5.0}, "", m.machine);
    ASSERT_EQ(run.err, "");
    EXPECT_EQ(run.shots[1].rgb, new_frame.rgb);
    EXPECT_NE(run.shots[0].rgb, new_frame.rgb);
    EXPECT_NE(run.shots[0].rgb, old_frame.rgb);
    const int32_t want = DurationMs(effect, W, H, kSpeed);
    EXPECT_LE(std::abs(std::atoi(run.out.c_str()) - want), 2) << run.out << " against " << want;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryEffect, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The colours of the picture and the old screen, taken from the direct frames.
std::set<uint32_t> Colours(const Picture& p) {
  std::set<uint32_t> c;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) c.insert(p.At(x, y));
  return c;
}

TEST_F(TransitionsTest, EdgeLinesRunJustAheadOfTheRevealedPart) {
  struct Case {
    Mode mode;
    int effect;
    bool columns;  // a column of edge pixels, else a row
  };
  for (const Case& k : {Case{kModes[0], 1, true}, Case{kModes[1], 1, true},
                        Case{kModes[0], 10, false}, Case{kModes[1], 10, false}}) {
    const Mode& m = k.mode;
    SCOPED_TRACE(std::string(m.name) + " effect " + std::to_string(k.effect));
    const std::string setup = Scene(m);
    const ShowRun direct = RunScript(setup + "wait 100\nputup p1\n", {0.9});
    const Picture &old_frame = direct.shots[0], &new_frame = direct.shots[1];
    const std::set<uint32_t> known = Colours(new_frame);
    const ShowRun run =
        RunScript(setup + "edge on 15\npfade " + std::to_string(k.effect) + " p1 1000\n", {5.0});
    ASSERT_EQ(run.err, "");
    EXPECT_EQ(run.shots[1].rgb, new_frame.rgb);  // no edge at the end
    const Picture& mid = run.shots[0];
    // the edge pixels: neither colour of the pictures
    std::set<std::pair<int, int>> edge;
    for (int y = 0; y < mid.height; ++y)
      for (int x = 0; x < mid.width; ++x)
        if (!known.count(mid.At(x, y))) edge.insert({x, y});
    ASSERT_FALSE(edge.empty());
    const int at = k.columns ? edge.begin()->first : edge.begin()->second;
    const Points line = k.columns ? video_test::Rect(at, 0, at, m.height - 1)
                                  : video_test::Rect(0, at, m.width - 1, at);
    Points found;
    for (const auto& [x, y] : edge) found.insert({x, y});
    EXPECT_EQ(found, line);
    // the new picture on one side of it (left, or below in screen rows), the old on the other
    for (int y = 0; y < mid.height; ++y) {
      for (int x = 0; x < mid.width; ++x) {
        const int along = k.columns ? x : mid.height - 1 - at;
        if (k.columns ? x < at : y > at) {
          ASSERT_EQ(mid.At(x, y), new_frame.At(x, y)) << x << "," << y;
        } else if (k.columns ? x > at : y < at) {
          ASSERT_EQ(mid.At(x, y), old_frame.At(x, y)) << x << "," << y;
        }
        (void)along;
      }
    }
    // a new video mode turns the edge off
    const ShowRun reset = RunScript(
        std::string("edge on 15\n") + setup + "pfade " + std::to_string(k.effect) + " p1 1000\n",
        {5.0});
    for (int y = 0; y < reset.shots[0].height; ++y)
      for (int x = 0; x < reset.shots[0].width; ++x)
        ASSERT_TRUE(known.count(reset.shots[0].At(x, y))) << x << "," << y;
  }
}

// Clips at a position with the coordinate offset, their own offsets unused, and pictures in a
// window: the end frame is that of the put the case names.
TEST_F(TransitionsTest, ClipsAtOffsetsAndPicturesInWindowsEndAsTheirPuts) {
  struct Case {
    const char* what;
    std::string fade, put;  // with E for the effect
  };
  const Case cases[] = {
      {"a clip at the offset", "cgetbuf 2 0 0 63 47\noffset 16 8\ncfade E 40 30 c2 100",
       "cgetbuf 2 0 0 63 47\noffset 16 8\nputup 40 30 c2"},
      {"a clip's own offsets are not used", "cgetbuf 2 8 8 71 55\ncfade E 40 30 c2 100",
       "cgetbuf 2 8 8 71 55\nputup 32 22 c2"},
      {"a picture in a window", "window 48 40 247 150\npfade E p1 100",
       "window 48 40 247 150\nputup p1"},
  };
  for (const Mode& m : {kModes[0], kModes[1]}) {
    const std::string setup = Scene(m);
    for (const Case& c : cases) {
      auto with = [](std::string s, int effect) {
        for (size_t i = s.find('E'); i != std::string::npos; i = s.find('E'))
          s.replace(i, 1, std::to_string(effect));
        return s;
      };
      const ShowRun put = RunScript(setup + c.put + "\n", {});
      ASSERT_EQ(put.err, "") << c.what;
      for (int effect : {1, 13, 20, 21, 24, 25}) {
        SCOPED_TRACE(std::string(m.name) + " " + c.what + " effect " + std::to_string(effect));
        const ShowRun run = RunScript(setup + with(c.fade, effect) + "\n", {});
        ASSERT_EQ(run.err, "");
        EXPECT_EQ(run.shots[0].rgb, put.shots[0].rgb);
      }
    }
  }
}

TEST_F(TransitionsTest, WrongWordsAreReported) {
  const struct {
    std::string line, err;
  } cases[] = {
      {"pfade 26 p1", "Illegal fade"},        {"fade -1 p1", "Illegal fade"},
      {"cfade 0 0 0 c2", "Illegal fade"},     {"pfade 1 p1 10001", "Illegal speed"},
      {"cfade 1 0 0 c2 -1", "Illegal speed"}, {"pfade 1 p9", "Illegal buffer"},
      {"cfade 1 0 0 c9", "Illegal buffer"},   {"cfade 1 300 0 c2", "Error in xcoord"},
      {"cfade 1 -8 0 c2", "Error in xcoord"}, {"cfade 1 0 190 c2", "Error in ycoord"},
      {"edge maybe", "Illegal argument(s)"},  {"edge", "Illegal argument(s)"},
  };
  for (const auto& c : cases) {
    const ShowRun run = RunScript("video l\npgetbuf 1\ncgetbuf 2 0 0 63 47\n" + c.line + "\n", {});
    EXPECT_EQ(run.err, "intro.txt(4): " + c.err + "\r\n") << c.line;
  }
  // effect 0 puts the picture at once, in no time
  const ShowRun at_once = RunScript(
      "video l\npgetbuf 1\ntimer\npfade 0 p1 500\nset e @elapsed\n"
      "send out.txt @e\n",
      {});
  EXPECT_EQ(at_once.err, "");
  EXPECT_LT(std::atoi(at_once.out.c_str()), 20);
}

TEST_F(TransitionsTest, AKeyEndsTheWaitsOfATransitionAndIsTakenAfterIt) {
  const Mode& m = kModes[0];
  const std::string setup = Scene(m);
  const ShowRun direct = RunScript(setup + "putup p1\n", {});
  const std::string fade = "timer\npfade 10 p1 1000\nset e @elapsed\n";
  // the rest of the transition runs at once; the key is then the pending key
  const ShowRun key = RunScript(setup + fade + "getkey k name\nsend out.txt @e$x$@k\n", {}, "@2 a");
  ASSERT_EQ(key.err, "");
  const int at = std::atoi(key.out.c_str());
  EXPECT_GT(at, 1500);
  EXPECT_LT(at, 2001);
  EXPECT_TRUE(key.out.ends_with("xa")) << key.out;
  EXPECT_EQ(key.shots[0].rgb, direct.shots[0].rgb);
  // a binding runs after the transition
  const ShowRun bound = RunScript(
      "set o x\nwhen f1 set o bound\n" + setup + fade + "send out.txt @o$end\n", {}, "@2 f1");
  EXPECT_EQ(bound.out, "boundend");
  EXPECT_EQ(bound.shots[0].rgb, direct.shots[0].rgb);
  // the abort key stops the script after the transition
  const ShowRun stopped = RunScript(setup + fade + "send out.txt end\n", {}, "@2 esc");
  EXPECT_EQ(stopped.out, "");
  // with abort off the transition keeps its time
  const ShowRun kept =
      RunScript("set abort off\n" + setup + fade + "send out.txt @e\n", {}, "@2 a");
  EXPECT_NEAR(std::atoi(kept.out.c_str()), 10000, 2);
}

}  // namespace

namespace {

TEST_F(TransitionsTest, AnEffectRoutineOfTheScriptRevealsTheRectangleThroughThePrimitives) {
  const fs::path source = fs::path(KESTO_TEST_FIXTURES) / "effects" / "rows.asm";
  const host::test::ProcessResult made = host::test::RunProcess(
      {"/usr/bin/nasm", "-f", "bin", "-o", (dir_ / "rows.grp").string(), source.string()}, dir_);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const Mode& m = kModes[1];
  const std::string setup = Scene(m);
  const ShowRun direct = RunScript(setup + "wait 100\nputup p1\n", {0.9});
  // kltool packs every file named after the script
  auto run_with_code = [&](const std::string& script, const std::vector<double>& at) {
    std::string text;
    for (char c : script) {
      if (c == '\n') text += '\r';
      text += c;
    }
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << text;
    const host::test::ProcessResult pack = host::test::RunProcess(
        {host::test::ToolPath("kltool").string(), "create", "show.kl", "intro.txt", "rows.grp"},
        dir_);
    EXPECT_EQ(pack.exit_code, 0) << pack.err;
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=60"};
    for (size_t i = 0; i <= at.size(); ++i) {
      std::string option = "--screenshot=shot" + std::to_string(i) + ".png";
      if (i < at.size()) option += "@" + std::to_string(at[i]);
      argv.push_back(option);
    }
    for (const char* w : {"show", "intro", "/s", "/d", "/e"}) argv.push_back(w);
    fs::remove(dir_ / "out.txt");
    const host::test::ProcessResult run = host::test::RunProcess(argv, dir_);
    ShowRun result;
    result.err = run.err;
    if (fs::exists(dir_ / "out.txt")) result.out = host::test::ReadFile(dir_ / "out.txt");
    for (size_t i = 0; i <= at.size(); ++i) {
      result.shots.emplace_back();
      ReadPng(dir_ / ("shot" + std::to_string(i) + ".png"), result.shots.back());
    }
    return result;
  };
  const ShowRun run = run_with_code(
      setup + "load rows\ntimer\npfade @rows p1 1000\nset e @elapsed\nsend out.txt @e\n", {5.0});
  ASSERT_EQ(run.err, "");
  EXPECT_EQ(run.shots[1].rgb, direct.shots[1].rgb);
  EXPECT_NE(run.shots[0].rgb, direct.shots[1].rgb);
  EXPECT_NE(run.shots[0].rgb, direct.shots[0].rgb);
  // 480 rows, a step each: 480 × (1000 × 11931 / 480) counts (the time the routine's steps
  // read is the clock's, not skipped ahead as a polling loop of emulated code would be)
  EXPECT_NEAR(std::atoi(run.out.c_str()), 480 * (1000 * 11931 / 480) / 1193, 2);
  // a clip too
  const ShowRun clip =
      run_with_code(setup + "cgetbuf 2 0 0 63 47\nload rows\ncfade @rows 80 40 c2\n", {});
  const ShowRun put = RunScript(setup + "cgetbuf 2 0 0 63 47\nputup 80 40 c2\n", {});
  EXPECT_EQ(clip.shots[0].rgb, put.shots[0].rgb);
  // an address that holds no code of the script is no effect
  const ShowRun stray = RunScript(setup + "pfade 65536 p1\n", {});
  EXPECT_EQ(stray.err, "intro.txt(12): Illegal fade\r\n");
}

}  // namespace
