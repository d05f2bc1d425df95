// Moving images through kestort: fly along lines and on the spot, float putting the background
// back, and move copying screen areas in whole bytes (overlapping, unaligned, out of range), in
// the packed 256-colour, planar 16-colour, CGA and HiColor families, each compared with the
// pixels the rule gives.
#include <string>

#include "video_run_support.h"

namespace {

using video_test::Lit;
using video_test::Points;
using video_test::Rect;
using video_test::Union;
using video_test::VideoRun;
using video_test::VideoRunTest;

// Rebuilds the set point by point; y counts upwards from the bottom of the screen, so a positive
// dy moves the picture up.
Points Shift(const Points& p, int dx, int dy) {
  Points out;
  for (const auto& [x, y] : p) out.insert({x + dx, y + dy});
  return out;
}

// The predicate is a plain function pointer, so a lambda passed here cannot capture; a rule that
// depends on the mode has to be written out as a loop, as kept_right is below.
Points Where(const Points& p, bool (*keep)(int x, int y)) {
  Points out;
  for (const auto& q : p)
    if (keep(q.first, q.second)) out.insert(q);
  return out;
}

// The tests below run in each of these modes, so their coordinates must fit the smallest screen of
// the four.
const char* const kModes[] = {"l", "m", "a", "s2"};

// Pixels per byte of each mode above (HiColor: one pixel).
int PixelsPerByte(const std::string& mode) {
  // A mode not named here counts as one pixel per byte, so a new mode in kModes that packs more
  // needs its own branch.
  return mode == "m" ? 8 : mode == "a" ? 4 : 1;
}

// Three 2 x 2 squares at x 0, 4 and 8, each grabbed right after it is drawn. The text ends with a
// line break so that a command can be appended.
const std::string kThreeClips =
    "rect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\nrect 4 0 5 1\r\ncgetbuf 2 4 0 5 1\r\n"
    "rect 8 0 9 1\r\ncgetbuf 3 8 0 9 1\r\n";
// Grabbing leaves the squares on the screen, so they belong to the expected picture too.
const Points kClipSources = Union(Union(Rect(0, 0, 1, 1), Rect(4, 0, 5, 1)), Rect(8, 0, 9, 1));

TEST_F(VideoRunTest, FlyPutsTheClipsAlongTheLine) {
  Points along = Rect(0, 0, 1, 1);
  // From 0 to 20 in steps of 5 the clip lands at x 0, 5, 10, 15 and 20, and fly leaves each copy
  // standing.
  for (int x : {0, 5, 10, 15, 20}) along = Union(along, Rect(x, 100, x + 1, 101));
  Points diagonal = Rect(0, 0, 1, 1);
  // The line is 9 across and 3 up, so a step of 3 along x raises y by 1.
  for (const auto& [x, y] : Points{{0, 100}, {3, 101}, {6, 102}, {9, 103}})
    diagonal = Union(diagonal, Rect(x, y, x + 1, y + 1));
  // In the first case the clips keep the distances they were grabbed at: 1, 2 and 3 land at x 50,
  // 54 and 58. In the last, y 150 with an offset of -50 gives the same row 100 as without one.
  const struct {
    const char* name;
    std::string script;
    Points expected;
  } cases[] = {
      {"the same start and end puts each clip once", kThreeClips + "fly 50 50 50 50 1 0 1 - 3",
       Union(kClipSources, Shift(kClipSources, 50, 50))},
      {"steps of five, the last at the end",
       "rect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\nfly 0 100 20 100 5 0 1", along},
      {"a line steps along its major axis",
       "rect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\nfly 0 100 9 103 3 0 1", diagonal},
      {"the coordinate offset moves the line",
       "rect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\noffset 0 -50\r\nfly 0 150 20 150 5 0 1", along},
  };
  for (const char* mode : kModes) {
    for (const auto& c : cases) {
      const VideoRun run = Run(std::string("video ") + mode + "\r\n" + c.script + "\r\n");
      EXPECT_EQ(run.err, "") << mode << ": " << c.name;
      EXPECT_EQ(Lit(run.screen), c.expected) << mode << ": " << c.name;
    }
  }
}

TEST_F(VideoRunTest, FloatLeavesTheBackgroundAsItWas) {
  // The block spans x 12 to 30 around row 100, so the moving clip passes from black onto it and
  // off again, and the standing one lies wholly on it.
  const Points background = Union(Rect(0, 0, 1, 1), Rect(12, 96, 30, 104));
  for (const char* mode : kModes) {
    for (const std::string& path :
         {std::string("float 0 100 40 100 3 1 1"), std::string("float 20 100 20 100 1 0 1 1 1")}) {
      const VideoRun run = Run(std::string("video ") + mode +
                               "\r\nrect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\nrect 12 96 30 104\r\n" +
                               path + "\r\nputup 0 0 c0\r\n");
      // the saved background is freed at the end, so c0 is no buffer any more
      EXPECT_EQ(run.err, "intro.txt(6): Illegal buffer\r\n") << mode << ": " << path;
    }
    // Run again without the failing putup, so that the error output must be empty and the final
    // screen can be compared.
    const VideoRun run = Run(std::string("video ") + mode +
                             "\r\nrect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\nrect 12 96 30 104\r\n"
                             "float 0 100 40 100 3 1 1\r\n");
    EXPECT_EQ(run.err, "") << mode;
    EXPECT_EQ(Lit(run.screen), background) << mode;
  }
}

TEST_F(VideoRunTest, WithPageFlippingTheSavedBackgroundStaysUntilEndfloat) {
  const VideoRun run =
      Run("video g\r\nsetpage 0 1\r\nrect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\n"
          "float 0 100 40 100 3 0 1\r\nputup 0 0 c0\r\nendfloat\r\nputup 0 0 c0\r\n");
  EXPECT_EQ(run.err, "intro.txt(8): Illegal buffer\r\n");
}

TEST_F(VideoRunTest, FlyAndFloatTakeTheirDelayPerStep) {
  // four steps and the end for fly, fourteen steps of three pixels for float
  const struct {
    std::string motion;
    int ms;
  } cases[] = {{"fly 0 100 20 100 5 10 1", 400}, {"float 0 100 40 100 3 5 1", 700}};
  // Delays count in hundredths of a second: 4 waits of 10 give 400 ms, and 40 pixels in steps of 3
  // round up to 14 waits of 5, or 700 ms.
  for (const auto& c : cases) {
    // The timer starts after the clip is grabbed, so only the motion is measured.
    const VideoRun run = Run("video l\r\nrect 0 0 1 1\r\ncgetbuf 1 0 0 1 1\r\ntimer\r\n" +
                             c.motion + "\r\nsend out.txt @elapsed\r\n");
    ASSERT_EQ(run.err, "") << c.motion;
    const int ms = std::stoi(run.out);
    EXPECT_GE(ms, c.ms) << c.motion;
    // The 60 ms of slack is less than one fly delay of 100 ms, so a wait after fly's last position
    // would be noticed.
    EXPECT_LT(ms, c.ms + 60) << c.motion;
  }
}

TEST_F(VideoRunTest, MoveCopiesWholeBytes) {
  // a T shape from a byte boundary
  const Points shape = Union(Rect(16, 10, 25, 12), Rect(20, 13, 21, 19));
  for (const char* mode : kModes) {
    const int s = PixelsPerByte(mode);
    const std::string draw =
        std::string("video ") + mode + "\r\nrect 16 10 25 12\r\nrect 20 13 21 19\r\n";
    // The copy lands one byte further right and overwrites all but the first byte column of the
    // original, so only x below 16 + s survives.
    Points kept_right;
    for (const auto& p : shape)
      if (p.first < 16 + s) kept_right.insert(p);
    // The target names the top left corner: 16 24 puts the top row 19 at 24, five rows up. In the
    // last case x 6 to 9 is only four pixels but touches two bytes in modes m and a, and both must
    // be copied. Source 6 and target 54 sit at the same place within a byte.
    const struct {
      std::string name, script;
      Points expected;
    } cases[] = {
        {"one byte to the right of itself",
         draw + "move 16 10 25 19 " + std::to_string(16 + s) + " 19",
         Union(kept_right, Shift(shape, s, 0))},
        {"five rows up over itself", draw + "move 25 19 16 10 16 24",
         Union(Where(shape, [](int, int y) { return y < 15; }), Shift(shape, 0, 5))},
        {"down and left", draw + "move 16 10 25 19 0 9", Union(shape, Shift(shape, -16, -10))},
        {"an unaligned start keeps the last byte",
         std::string("video ") + mode + "\r\nrect 6 10 9 12\r\nmove 6 10 9 12 54 12",
         Union(Rect(6, 10, 9, 12), Rect(54, 10, 57, 12))},
    };
    for (const auto& c : cases) {
      const VideoRun run = Run(c.script + "\r\n");
      EXPECT_EQ(run.err, "") << mode << ": " << c.name;
      EXPECT_EQ(Lit(run.screen), c.expected) << mode << ": " << c.name;
    }
  }
  // Column 320 and row 200 are the first ones off this screen; one is tried in the target, the
  // other in the source corner.
  EXPECT_EQ(Run("video l\r\nmove 0 0 10 10 320 0\r\n").err, "intro.txt(2): Error in xcoord\r\n");
  EXPECT_EQ(Run("video l\r\nmove 0 0 10 200 0 0\r\n").err, "intro.txt(2): Error in ycoord\r\n");
}

}  // namespace
