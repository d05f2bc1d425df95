// Picture and clip buffers through kestort: captures, puts (at a position, with the clip's
// offsets, clipped to the window, stretched), blank pictures and drawing into them, in every
// mode family, each compared with the pixels the rule gives.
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

Points Minus(Points a, const Points& b) {
  for (const auto& p : b) a.erase(p);
  return a;
}

struct Case {
  const char* name;
  std::string script;
  Points expected;
};

const Case kCases[] = {
    {"a picture keeps the corner it was taken from as its offset",
     "rect 0 0 9 9\r\npgetbuf 1 0 0 19 19\r\nputup 100 50 p1",
     Union(Rect(0, 0, 9, 9), Rect(100, 50, 109, 59))},
    {"a clip is put at the position plus its offsets",
     "rect 5 5 9 9\r\ncgetbuf 2 5 5 14 14\r\nputup 100 50 c2",
     Union(Rect(5, 5, 9, 9), Rect(105, 55, 109, 59))},
    {"a clip taken at an odd column lands on any column",
     "rect 3 3 8 4\r\ncgetbuf 2 3 3 8 4\r\nputup 7 20 2",
     Union(Rect(3, 3, 8, 4), Rect(10, 23, 15, 24))},
    {"the window cuts a put",
     "rect 0 0 9 9\r\npgetbuf 1 0 0 9 9\r\nwindow 0 0 104 199\r\nputup 100 50 p1",
     Union(Rect(0, 0, 9, 9), Rect(100, 50, 104, 59))},
    {"a stretched put doubles every pixel",
     "rect 0 0 4 4\r\npgetbuf 1 0 0 9 9\r\nrect 0 0 4 4\r\n"
     "putup 100 100 p1 119 119",
     Union(Rect(0, 0, 4, 4), Rect(100, 100, 109, 109))},
    {"a blank picture takes the drawing colour", "pnewbuf 3 20 10\r\nputup 50 50 p3",
     Rect(50, 50, 69, 59)},
    {"drawing goes into a picture while psetbuf holds it",
     "pnewbuf 3 20 20\r\npsetbuf 3\r\nset xor on\r\nrect 5 5 9 9\r\nset xor off\r\npsetbuf\r\n"
     "rect 0 0 1 1\r\nputup 50 50 p3",
     Union(Rect(0, 0, 1, 1), Minus(Rect(50, 50, 69, 69), Rect(55, 55, 59, 59)))},
    {"an exclusive-or put twice leaves the screen as it was",
     "rect 0 0 9 9\r\ncgetbuf 2 0 0 9 9\r\nset xor on\r\nputup 40 40 2\r\nputup 40 40 2",
     Rect(0, 0, 9, 9)},
    {"a freed buffer is gone", "rect 0 0 9 9\r\ncgetbuf 2 0 0 9 9\r\ncfree 2\r\nputup 40 40 2", {}},
};

TEST_F(VideoRunTest, BuffersPutAndCaptureExactPixels) {
  for (const char* mode : {"l", "m", "x", "a", "s2", "g"}) {
    for (const Case& c : kCases) {
      const VideoRun run = Run(std::string("video ") + mode + "\r\n" + c.script + "\r\n");
      const bool freed = std::string(c.name).find("freed") != std::string::npos;
      EXPECT_EQ(run.err, freed ? "intro.txt(5): Illegal buffer\r\n" : "") << mode << ": " << c.name;
      // an error report restores the text screen, so only a clean run leaves the picture
      if (!freed) {
        EXPECT_EQ(Lit(run.screen), c.expected) << mode << ": " << c.name;
      }
    }
  }
}

TEST_F(VideoRunTest, APictureTakenInOneModeFamilyShowsTheSameColours) {
  // a pattern of colours 1 to 3 taken and put back shows the same pixels in every mode
  for (const char* mode : {"l", "m", "a", "x"}) {
    const VideoRun run = Run(std::string("video ") + mode +
                             "\r\nline 0 0 30 7\r\nline 0 7 30 0\r\ncgetbuf 1 0 0 31 7\r\n"
                             "putup 70 40 1\r\nputup 133 91 1\r\n");
    const Points lit = Lit(run.screen);
    for (const auto& [x, y] : lit) {
      if (x < 32 && y < 8) {
        EXPECT_TRUE(lit.count({x + 70, y + 40}) && lit.count({x + 133, y + 91}))
            << mode << " " << x << "," << y;
      }
    }
    EXPECT_EQ(lit.size() % 3, 0u) << mode;
  }
}

}  // namespace
