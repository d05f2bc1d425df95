// The drawing commands through kestort in mode L (and the planar modes where the surface
// differs): the exact pixels each one sets, in y-up coordinates, compared with the pixels the
// test works out from the rule; clipping, the offset, XOR, pages, panning and the split.
#include <set>
#include <string>
#include <utility>

#include "video_run_support.h"

namespace {

using video_test::Lit;
using video_test::Picture;
using video_test::Points;
using video_test::Rect;
using video_test::Union;
using video_test::VideoRun;
using video_test::VideoRunTest;

Points Outline(int x1, int y1, int x2, int y2) {
  Points r;
  for (int x = x1; x <= x2; ++x) r.insert({x, y1}), r.insert({x, y2});
  for (int y = y1; y <= y2; ++y) r.insert({x1, y}), r.insert({x2, y});
  return r;
}

TEST_F(VideoRunTest, PrimitivesSetExactlyTheirPixels) {
  const struct {
    const char* name;
    std::string script;
    Points expected;
  } cases[] = {
      {"x-major line: the minor step waits for a full step",
       "line 0 0 4 1",
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
      {"diagonal line takes the y-major branch", "line 0 0 3 3", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"relative line moves the remembered one", "line 10 10 20 20\r\npoint 0 0\r\nline 5 0 5 0 r",
       Union(Union(Points{{0, 0}},
                   [] {
                     Points p;
                     for (int i = 0; i <= 10; ++i) p.insert({10 + i, 10 + i});
                     return p;
                   }()),
             [] {
               Points p;
               for (int i = 0; i <= 10; ++i) p.insert({15 + i, 10 + i});
               return p;
             }())},
      {"filled rectangle with its corners given in reverse", "rect 30 20 10 5",
       Rect(10, 5, 30, 20)},
      {"box two pixels thick: two nested outlines", "box 10 10 20 20 2",
       Union(Outline(10, 10, 20, 20), Outline(11, 11, 19, 19))},
      {"the offset moves every coordinate",
       "offset 100 50\r\nrect 0 0 2 1\r\noffset 1 1 r\npoint 0 0",
       Union(Rect(100, 50, 102, 51), Points{{101, 51}})},
      {"a window cuts a rectangle", "window 10 10 20 20\r\nrect 0 0 100 100", Rect(10, 10, 20, 20)},
      {"flood fills the region of the seed's colour inside the window",
       "box 10 10 30 30\r\nwindow 0 0 25 199\r\nflood 20 20 1 15",
       Union(Outline(10, 10, 30, 30), Rect(11, 11, 25, 29))},
      {"flood until a boundary colour", "box 50 50 60 60\r\nflood 55 55 1 15",
       Rect(50, 50, 60, 60)},
      {"a radius-1 circle draws nothing", "circle 100 100 1", {}},
      {"XOR twice restores the screen", "set xor on\r\nrect 0 0 50 50\r\nrect 0 0 50 50", {}},
      {"XOR box keeps its corners", "set xor on\r\nbox 10 10 20 20",
       [] {
         Points p = Outline(10, 10, 20, 20);
         for (const auto& c : {std::pair{10, 10}, {10, 20}, {20, 10}, {20, 20}}) p.erase(c);
         return p;
       }()},
  };
  for (const auto& c : cases) {
    const VideoRun run = Run("video l\r\n" + c.script + "\r\n");
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(Lit(run.screen), c.expected) << c.name;
  }
}

TEST_F(VideoRunTest, CirclesAreSymmetricWithTheirHalfAxes) {
  // R(5) = 2 * isqrt(2 * 25 / 4) = 6: the extreme points lie 6 pixels from the centre
  for (const char* mode : {"l", "m", "x"}) {
    const VideoRun run = Run(std::string("video ") + mode + "\r\ncircle 100 100 5\r\n");
    const Points lit = Lit(run.screen);
    ASSERT_FALSE(lit.empty()) << mode;
    int min_x = 1000, max_x = 0, min_y = 1000, max_y = 0;
    for (const auto& [x, y] : lit) {
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      EXPECT_TRUE(lit.count({200 - x, y}) && lit.count({x, 200 - y}))
          << mode << " " << x << "," << y;
    }
    EXPECT_EQ(min_x, 94) << mode;
    EXPECT_EQ(max_x, 106) << mode;
    EXPECT_EQ(min_y, 94) << mode;
    EXPECT_EQ(max_y, 106) << mode;
  }
}

TEST_F(VideoRunTest, PlanarAndBankedModesDrawTheSamePixels) {
  const std::string script = "box 3 3 12 9\r\nrect 20 2 37 4\r\nline 0 20 40 30\r\n";
  const VideoRun reference = Run("video l\r\n" + script);
  for (const char* mode : {"m", "g", "o", "x", "s2", "w", "a"}) {
    const VideoRun run = Run(std::string("video ") + mode + "\r\n" + script);
    EXPECT_EQ(run.err, "") << mode;
    EXPECT_EQ(Lit(run.screen), Lit(reference.screen)) << mode;
  }
}

TEST_F(VideoRunTest, TheMcgaTwoColourModeKeepsNeighbouringPixels) {
  // the MCGA has no latches: a line of single pixels must leave every one of them set
  const VideoRun run =
      Run("video o\r\nline 0 0 20 0\r\nline 3 5 3 9\r\nrect 30 30 41 33\r\n", {"--machine=mcga"});
  EXPECT_EQ(run.err, "");
  Points expected = Union(Rect(0, 0, 20, 0), Rect(3, 5, 3, 9));
  EXPECT_EQ(Lit(run.screen), Union(expected, Rect(30, 30, 41, 33)));
}

TEST_F(VideoRunTest, CoordinateChecksReportTheirErrors) {
  const struct {
    const char* script;
    const char* err;
  } cases[] = {
      {"point 320 0", "intro.txt(2): Error in xcoord\r\n"},
      {"rect 0 0 10 200", "intro.txt(2): Error in ycoord\r\n"},
      {"window 10 10 400 20", "intro.txt(2): Error in xcoord\r\n"},
      {"getcolor 5 5 c\r\nsend out.txt @c", ""},
      {"setpage 1 0", "intro.txt(2): Illegal argument(s)\r\n"},
      {"flood 5 5 3", "intro.txt(2): Illegal argument(s)\r\n"},
  };
  for (const auto& c : cases) {
    const VideoRun run = Run(std::string("video l\r\n") + c.script + "\r\n");
    EXPECT_EQ(run.err, c.err) << c.script;
  }
}

TEST_F(VideoRunTest, PagesShowOnePageWhileDrawingOnAnother) {
  // mode G has two pages of 28,000 bytes
  const VideoRun hidden =
      Run("video g\r\nsetpage 1 0\r\nrect 0 0 9 9\r\nsend out.txt @viewpage @drawpage\r\n");
  EXPECT_EQ(hidden.out, "10\r\n");
  EXPECT_TRUE(Lit(hidden.screen).empty());
  const VideoRun shown = Run(
      "video g\r\nsetpage 1 0\r\nrect 0 0 9 9\r\nrevpage\r\nsend out.txt @viewpage @drawpage\r\n");
  EXPECT_EQ(shown.out, "01\r\n");
  EXPECT_EQ(Lit(shown.screen), Rect(0, 0, 9, 9));
  const VideoRun drawn = Run("video g\r\nsetpage 0 1\r\nrect 0 0 9 9\r\nrevpage\r\n");
  EXPECT_EQ(Lit(drawn.screen), Rect(0, 0, 9, 9));
  EXPECT_EQ(Run("video m\r\nsetpage 1 0\r\n").err, "intro.txt(2): Illegal argument(s)\r\n");
}

TEST_F(VideoRunTest, PanningShowsTheVirtualScreenFromThePanPosition) {
  // a 1,008-pixel-wide virtual screen in mode M, panned 9 pixels right and 10 lines down: the
  // rectangle drawn at (9..18) of the top line shows at the screen's left edge
  const VideoRun run =
      Run("video m\r\nsetupscr 1000 480\r\nrect 9 469 18 479\r\npan 9 0\r\nsend out.txt @maxx\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "1007\r\n");
  EXPECT_EQ(Lit(run.screen), Rect(0, 469, 9, 479));
}

TEST_F(VideoRunTest, TheSplitShowsTheStartOfMemoryBelowItsLine) {
  // mode M, the view panned down by 100 lines: above scan line 300 the panned picture (memory
  // line 100 at the top), below it display memory from its start again (memory line 0 at scan
  // line 300, memory line 100 at scan line 400)
  const VideoRun run =
      Run("video m\r\nrect 0 479 639 479\r\nrect 0 379 639 379\r\npan 0 100\r\nsplit 300\r\n");
  EXPECT_EQ(run.err, "");
  Points expected;
  for (int x = 0; x < 640; ++x)
    for (const int row : {0, 300, 400}) expected.insert({x, 479 - row});
  EXPECT_EQ(Lit(run.screen), expected);
}

}  // namespace
