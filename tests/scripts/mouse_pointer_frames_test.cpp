// The pointer on the screen, in several mode families: screenshots taken while it is shown at
// one place, at another, and after it was switched off. The pointer is the screen XORed with
// a 9 x 9 plus sign around the hot spot (the centre left alone), so a frame with the pointer
// differs from the frame without it at exactly those pixels; after a move the old place is
// back as it was. Drawing over the shown pointer must leave the same screen, once the
// pointer is off, as the same drawing without any mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video_run_support.h"

namespace video_test {
namespace {

struct Shots {
  int exit_code = -1;
  std::string err;
  std::vector<Picture> frames;
};

class MousePointerFramesTest : public VideoRunTest {
 protected:
  // Runs `script` with screenshots at the given virtual seconds.
  Shots RunShots(const std::string& script, const std::vector<double>& at,
                 const std::vector<std::string>& host = {}) {
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << script;
    const host::test::ProcessResult made = host::test::RunProcess(
        {host::test::ToolPath("kltool").string(), "create", "show.kl", "intro.txt"}, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=30"};
    for (size_t i = 0; i < at.size(); ++i)
      argv.push_back("--screenshot=shot" + std::to_string(i) + ".png@" + std::to_string(at[i]));
    argv.insert(argv.end(), host.begin(), host.end());
    for (const char* w : {"show", "intro", "/s", "/d", "/e"}) argv.push_back(w);
    const host::test::ProcessResult run = host::test::RunProcess(argv, dir_);
    Shots shots;
    shots.exit_code = run.exit_code;
    shots.err = run.err;
    for (size_t i = 0; i < at.size(); ++i) {
      Picture p;
      EXPECT_TRUE(ReadPng(dir_ / ("shot" + std::to_string(i) + ".png"), p)) << run.err;
      shots.frames.push_back(p);
    }
    return shots;
  }
};

// The pixels where two frames differ, y counted from the bottom.
Points Differ(const Picture& a, const Picture& b) {
  Points d;
  if (a.width != b.width || a.height != b.height) return {{-1, -1}};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) d.insert({x, a.height - 1 - y});
  return d;
}

// The built-in pointer's pixels with its hot spot at (x, y), scaled to the frame.
Points Plus(int x, int y, int sx = 1, int sy = 1) {
  Points p;
  for (int k = -4; k <= 4; ++k) {
    if (k == 0) continue;
    for (const auto& [px, py] : {std::pair{x + k, y}, std::pair{x, y + k}})
      for (int i = 0; i < sx; ++i)
        for (int j = 0; j < sy; ++j) p.insert({px * sx + i, py * sy + j});
  }
  return p;
}

TEST_F(MousePointerFramesTest, DrawnMovedAndErasedInEveryModeFamily) {
  struct Case {
    const char* mode;
    const char* background;  // drawn before the pointer comes on
    const char* machine = "--machine=svga";
    int scale_x = 1, scale_y = 1;
  };
  const Case cases[] = {
      {"m", "color 4\nrect 140 70 160 90\n"},  // VGA planes, 640 x 480
      // 256 colours, 320 x 200 (colour 255, what black XOR 255 gives, is black too)
      {"l", "clearscr 1\ncolor 40\nrect 140 70 160 90\n"},
      {"a", "color 2\nrect 140 70 160 90\n"},      // CGA 4 colours, interleaved, 2 bits a pixel
      {"c", "color 1\nrect 140 70 160 90\n"},      // CGA 2 colours, 8 pixels a byte
      {"s1", "color 2000\nrect 140 70 160 90\n"},  // HiColor, banked super-VGA
      {"w", "clearscr 1\ncolor 9\nrect 140 70 160 90\n"},       // unchained 256 colours, 360 x 480
      {"g", "color 4\nrect 140 70 160 90\n", "--machine=ega"},  // EGA planes, 640 x 350
      {"f", "color 1\nrect 140 70 160 90\n", "--machine=ega64k"},    // EGA planes in pairs
      {"h", "color 1\nrect 140 70 160 90\n", "--machine=hercules"},  // 4 banks, 720 x 348
      {"n", "color 4\nrect 140 70 160 90\n", "--machine=incolor"},   // InColor planes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string script = std::string("video ") + c.mode + "\n" + c.background +
                               "mouse on\nmouse position 101 61\nwait 100\n"
                               "mouse position 150 80\nwait 100\nmouse off\nwait 100\n";
    const Shots shots = RunShots(script, {0.5, 1.5, 2.5}, {c.machine});
    ASSERT_EQ(shots.exit_code, 0) << shots.err;
    ASSERT_EQ(shots.frames.size(), 3u);
    const Picture& off = shots.frames[2];
    EXPECT_EQ(Differ(shots.frames[0], off), Plus(101, 61, c.scale_x, c.scale_y));
    // on the box: the box is back where the pointer was, the pointer over it XORed
    EXPECT_EQ(Differ(shots.frames[1], off), Plus(150, 80, c.scale_x, c.scale_y));
  }
}

TEST_F(MousePointerFramesTest, PlanarPointerColoursAreTheScreenXorWhite) {
  // mode M: on black the plus is white (colour 15); on the box of colour 4 it is colour 11
  const Shots shots = RunShots(
      "video m\ncolor 4\nrect 140 70 160 90\nmouse on\nmouse position 150 80\nwait 100\n"
      "mouse position 40 40\nwait 100\n",
      {0.5, 1.5});
  ASSERT_EQ(shots.exit_code, 0) << shots.err;
  const Picture& on_box = shots.frames[0];
  const Picture& on_black = shots.frames[1];
  auto at = [](const Picture& p, int x, int y) { return p.At(x, p.height - 1 - y); };
  EXPECT_EQ(at(on_black, 44, 40), 0xFFFFFFu);
  EXPECT_EQ(at(on_black, 40, 40), 0u);  // the hot spot itself is left alone
  EXPECT_EQ(at(on_box, 154, 80), at(on_box, 140, 70) ^ 0xFFFFFFu);
}

TEST_F(MousePointerFramesTest, TextModePointerInvertsOneCell) {
  // x is made even in text modes: column 11 becomes 10; row 5 from the bottom is row 19
  const Shots shots = RunShots(
      "video 1\nmouse on\nmouse position 11 5\nwait 100\nmouse off\nwait 100\n", {0.5, 1.5});
  ASSERT_EQ(shots.exit_code, 0) << shots.err;
  const Picture& on = shots.frames[0];
  const int cw = on.width / 80, ch = on.height / 25;
  EXPECT_EQ(Differ(on, shots.frames[1]), Rect(10 * cw, 5 * ch, 11 * cw - 1, 6 * ch - 1));
}

TEST_F(MousePointerFramesTest, DrawingOverTheShownPointerKeepsTheDrawing) {
  // Each drawing runs with the pointer shown over the place it draws; with the pointer off
  // at the end the screen must be what the same drawing gives without the mouse.
  const char* drawings[] = {
      "color 4\nbox 90 50 110 70\n",
      "color 5\nrect 90 50 110 70\n",
      "color 6\nline 80 60 120 60\n",
      "color 7\npoint 100 60\n",
      "color 3\ncircle 100 60 8\n",
      "clearscr 2\n",
      "color 14\ntext 90 55 \"Hi there\"\n",
      "cursor 96 58\n",
      "color 9\nbox 0 0 30 30\npgetbuf 1 0 0 30 30\ncgetbuf 2 0 0 30 30\nputup 85 45 c2\n",
  };
  for (const char* drawing : drawings) {
    SCOPED_TRACE(drawing);
    const std::string mouse = "mouse on\nmouse position 100 60\nwait 10\n";
    const Shots with =
        RunShots("video m\n" + mouse + drawing + "wait 10\nmouse off\nwait 100\n", {0.9});
    const Shots without = RunShots(std::string("video m\n") + drawing + "wait 100\n", {0.9});
    ASSERT_EQ(with.exit_code, 0) << with.err;
    ASSERT_EQ(without.exit_code, 0) << without.err;
    EXPECT_EQ(Differ(with.frames[0], without.frames[0]), Points{});
  }
}

TEST_F(MousePointerFramesTest, CursorFromAClipWithItsHotSpotAndMask) {
  // A 5 x 3 clip of colour 7 with a hole at (1, 1), its hot spot at (2, 1): without a mask
  // it is XORed onto the screen, so only its lit pixels change anything.
  for (const char* mode : {"l", "m"}) {
    SCOPED_TRACE(mode);
    const Shots plain =
        RunShots(std::string("video ") + mode +
                     "\ncolor 7\nrect 0 0 4 2\ncolor 0\npoint 1 1\ncgetbuf 1 0 0 4 2\nclearscr 0\n"
                     "mouse cursor 1 2 1\nmouse position 100 50\nwait 100\nmouse off\nwait 100\n",
                 {0.5, 1.5});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    Points expected = Rect(98, 49, 102, 51);
    expected.erase({99, 50});
    EXPECT_EQ(Differ(plain.frames[0], plain.frames[1]), expected);
  }
  // With a mask: screen AND mask XOR image. The mask clears the left column, the image puts
  // colour 4 at the centre: on white the column turns black and the centre 15 XOR 4 = 11.
  const Shots masked = RunShots(
      "video m\ncolor 4\npoint 1 1\ncgetbuf 1 0 0 2 2\nclearscr 15\ncolor 0\nrect 0 0 0 2\n"
      "cgetbuf 2 0 0 2 2\nclearscr 15\nmouse cursor 1 1 1 2\nmouse position 100 50\n"
      "wait 100\nmouse off\nwait 100\n",
      {0.5, 1.5});
  ASSERT_EQ(masked.exit_code, 0) << masked.err;
  const Picture& on = masked.frames[0];
  auto at = [&on](int x, int y) { return on.At(x, on.height - 1 - y); };
  EXPECT_EQ(Differ(on, masked.frames[1]), Union(Rect(99, 49, 99, 51), Points{{100, 50}}));
  EXPECT_EQ(at(99, 50), 0u);
  EXPECT_EQ(at(100, 50), 0x55FFFFu);
  EXPECT_EQ(at(101, 50), 0xFFFFFFu);
  // a mask of another size gives no pointer at all; a clip that is not there is an error
  const Shots other = RunShots(
      "video m\ncolor 4\nrect 0 0 2 2\ncgetbuf 1 0 0 2 2\ncgetbuf 2 0 0 3 3\nclearscr 0\n"
      "mouse cursor 1 1 1 2\nmouse position 100 50\nwait 100\nmouse off\nwait 100\n",
      {0.5, 1.5});
  ASSERT_EQ(other.exit_code, 0) << other.err;
  EXPECT_EQ(Differ(other.frames[0], other.frames[1]), Points{});
  const Shots missing = RunShots("video m\nmouse cursor 9\n", {});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("intro.txt(2): "), std::string::npos) << missing.err;
}

TEST_F(MousePointerFramesTest, ScriptedMotionMovesThePointer) {
  // acceleration off: the driver's position, y from the top; the old place is restored
  const Shots shots = RunShots("video m\nset mouseaccel 0\nmouse on\nwait 300\n", {0.5, 1.5, 2.5},
                               {"--keys=@0.2 move:200,100 @1.2 move:300,200 @2.2 move:0,0"});
  ASSERT_EQ(shots.exit_code, 0) << shots.err;
  // at the corner only the parts of the plus on the screen are drawn
  Points corner;
  for (const auto& p : Plus(0, 479))
    if (p.first >= 0 && p.second <= 479) corner.insert(p);
  EXPECT_EQ(Differ(shots.frames[0], shots.frames[1]), Union(Plus(200, 379), Plus(300, 279)));
  EXPECT_EQ(Differ(shots.frames[1], shots.frames[2]), Union(Plus(300, 279), corner));
}

}  // namespace
}  // namespace video_test
