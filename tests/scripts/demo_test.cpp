// The bundled demo (build/demo.kl, with build/callback.com beside it), played headless as a
// user would: without keys it shows every page and ends by itself; with keys it goes through
// the menu to single pages. Frames of the drawing page and of the DOS page are compared with
// pictures drawn here from the drawing rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "video_run_support.h"

namespace {

namespace fs = std::filesystem;
using host::test::ProcessResult;
using host::test::RunProcess;
using host::test::ToolPath;

// The colours 0 to 15 of the standard palette as the display shows them.
constexpr uint32_t kStandard[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A 320 x 200 picture of colour numbers, y counted from the bottom as the scripts count it.
struct Canvas {
  std::vector<int> colour = std::vector<int>(320 * 200, 0);
  void Plot(int x, int y, int c) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) colour[y * 320 + x] = c;
  }
  void Rect(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Plot(x, y, c);
  }
  // An outline `width` pixels thick: each ring one pixel further inside.
  void Box(int x1, int y1, int x2, int y2, int width, int c) {
    for (int k = 0; k < width; ++k) {
      Rect(x1 + k, y1 + k, x2 - k, y1 + k, c);
      Rect(x1 + k, y2 - k, x2 - k, y2 - k, c);
      Rect(x1 + k, y1 + k, x1 + k, y2 - k, c);
      Rect(x2 - k, y1 + k, x2 - k, y2 - k, c);
    }
  }
  // Horizontal, vertical and 45-degree lines, end points included.
  void Line(int x1, int y1, int x2, int y2, int c) {
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    const int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    for (int i = 0; i <= steps; ++i) Plot(x1 + i * sx, y1 + i * sy, c);
  }
};

// Counts the pixels of the screenshot that differ from the canvas.
int Differences(const video_test::Picture& shot, const Canvas& canvas) {
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (shot.At(x, 199 - y) != kStandard[canvas.colour[y * 320 + x]]) ++wrong;
  return wrong;
}

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_demo_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    library_ = fs::path(KESTO_BINARY_DIR) / "demo.kl";
    ASSERT_TRUE(fs::exists(library_));
    ASSERT_TRUE(fs::exists(fs::path(KESTO_BINARY_DIR) / "callback.com"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProcessResult Play(std::vector<std::string> options) {
    std::vector<std::string> argv = {ToolPath("kestort").string(), "--headless", "--max-time=300"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(library_.string());
    argv.push_back("/d");
    return RunProcess(argv, dir_);
  }

  fs::path dir_, library_;
};

TEST_F(Demo, WithoutKeysShowsEveryPageAndEnds) {
  const ProcessResult r = Play({"--screenshot=end.png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The tour ends with the title again; the run ended by itself, long before the limit.
  EXPECT_EQ(r.err.find("time limit"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "end.png"));
}

// The first stage of the drawing page, which stands for three seconds after the page begins.
Canvas DrawingPage() {
  Canvas c;
  for (int i = 0; i < 8; ++i) c.Rect(8 + i * 39, 150, 39 + i * 39, 189, 1 + i);
  c.Box(8, 90, 150, 140, 2, 14);
  c.Box(170, 90, 311, 140, 1, 11);
  c.Line(8, 80, 311, 80, 12);
  for (int i = 0; i < 15; ++i) {
    c.Line(8 + i * 10, 10, 8 + i * 10, 70, 1 + i);
    c.Line(170 + i * 2, 10, 230 + i * 2, 70, 1 + i);
  }
  return c;
}

TEST_F(Demo, AKeyInTheMenuChoosesThePage) {
  // Return ends the title's wait, 1 chooses the drawing page at two seconds; Esc at nine
  // seconds ends the demo.
  const ProcessResult r = Play({"--keys=@1 return @2 1 @9 esc", "--screenshot=shapes.png@4"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  video_test::Picture shot;
  ASSERT_TRUE(video_test::ReadPng(dir_ / "shapes.png", shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  EXPECT_EQ(Differences(shot, DrawingPage()), 0);
}

TEST_F(Demo, AClickInTheMenuChoosesThePage) {
  // The first choice's box runs from y = 146 to 163, display rows 36 to 53 from the top;
  // the button is held for a fifth of a second, as a hand holds it.
  const ProcessResult r = Play({"--keys=@1 return @2 move:160,44 press:1 @2.2 release:1 @9 esc",
                                "--screenshot=shapes.png@4"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  video_test::Picture shot;
  ASSERT_TRUE(video_test::ReadPng(dir_ / "shapes.png", shot));
  ASSERT_EQ(shot.width, 320);
  EXPECT_EQ(Differences(shot, DrawingPage()), 0);
}

TEST_F(Demo, TheDosProgramCallsBackIntoTheScript) {
  // 5 chooses the DOS page; callback.com runs the script's step 1 to 5, a filled circle in
  // colour 9 + step at x = 50 × step each time.
  const ProcessResult r = Play({"--keys=@1 return @2 5 @8 esc", "--screenshot=dos.png@5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  video_test::Picture shot;
  ASSERT_TRUE(video_test::ReadPng(dir_ / "dos.png", shot));
  ASSERT_EQ(shot.width, 320);
  for (int step = 1; step <= 5; ++step) {
    EXPECT_EQ(shot.At(step * 50, 99), kStandard[9 + step]) << "step " << step;
  }
  EXPECT_EQ(shot.At(10, 10), kStandard[1]);  // the page's background
}

TEST_F(Demo, TheAnimationPlaysTheFramesMadeAtBuildTime) {
  // 7 chooses the animation page at two seconds; two seconds later orbit.flc is playing: the
  // sun in the middle and the planet (colour 9) somewhere on its orbit.
  const ProcessResult r = Play({"--keys=@1 return @2 7 @9 esc", "--screenshot=anim.png@4"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  video_test::Picture shot;
  ASSERT_TRUE(video_test::ReadPng(dir_ / "anim.png", shot));
  ASSERT_EQ(shot.width, 320);
  EXPECT_EQ(shot.At(160, 99), kStandard[14]);
  int planet = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) planet += shot.At(x, y) == kStandard[9];
  EXPECT_GT(planet, 50);
}

}  // namespace
