// Mode selection through kestort: which modes each machine can show (and the message when it
// cannot), the screen a mode gives (@vmode, the window, the screenshot size), and the pixels
// the surface puts in the corners of every mode family, banks above 0 included.
#include <string>

#include "video_run_support.h"

namespace {

using video_test::VideoRun;
using video_test::VideoRunTest;

TEST_F(VideoRunTest, ModesTheHardwareCannotShowAreRefusedWithTheirMessage) {
  const struct {
    const char* profile;
    const char* mode;
    const char* message;  // empty: available
  } cases[] = {
      {"svga", "l", ""},
      {"svga", "x", ""},
      {"svga", "Z", ""},
      {"svga", "l1", ""},
      {"svga", "s2", ""},
      {"svga", "h", "Hercules or Hercules compatible required"},
      {"svga", "b", "IBM PCjr or Tandy 1000 required"},
      {"svga", "k", "AT&T 6300 or Toshiba with plasma display required"},
      {"svga", "9", "Invalid Video mode"},
      {"svga", "abc", "Illegal argument(s)"},
      {"vga", "m", ""},
      {"vga", "w", ""},
      {"vga", "x", "VGA with 1024x768x256 mode required"},
      {"vga", "s", "VGA with 640x480x256 mode required"},
      {"vga", "l1", "VGA with 320x200 HiColor 15 mode required"},
      {"vga", "x2", "VGA with 1024x768 HiColor 16 mode required"},
      {"vga", "4", "VESA SVGA VBE required"},
      {"et4000", "x", ""},
      {"et4000", "s2", ""},
      {"et4000", "z", "VGA with 1280x1024x256 mode required"},
      {"et4000", "l2", "VGA with 320x200 HiColor 16 mode required"},
  };
  for (const auto& c : cases) {
    const VideoRun run =
        Run(std::string("video ") + c.mode + "\r\n", {std::string("--machine=") + c.profile});
    const std::string expected =
        *c.message ? std::string("intro.txt(1): ") + c.message + "\r\n" : std::string();
    EXPECT_EQ(run.err, expected) << c.profile << " " << c.mode;
    EXPECT_EQ(run.exit_code, *c.message ? 1 : 0) << c.profile << " " << c.mode;
  }
}

TEST_F(VideoRunTest, IfvideoTestsWithoutReporting) {
  const VideoRun run =
      Run("set o x\r\nifvideo x a\r\nset o @o$n\r\na:\r\nifvideo H b\r\nset o @o$y\r\nb:\r\n"
          "send out.txt @o\r\n",
          {"--machine=vga"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "xny\r\n");
}

TEST_F(VideoRunTest, EachModeGivesItsScreen) {
  const struct {
    const char* mode;
    const char* figures;  // @vmode @maxx @maxy
    int width, height;    // of the screenshot
  } cases[] = {
      {"1", "1 79 24", 720, 400},       {"l", "L 319 199", 320, 200},
      {"M", "M 639 479", 640, 480},     {"g", "G 639 349", 640, 350},
      {"w", "W 359 479", 360, 480},     {"x", "X 1023 767", 1024, 768},
      {"s2", "S2 639 479", 640, 480},   {"l3", "L3 319 199", 320, 200},
      {"z", "Z 1279 1023", 1280, 1024},
  };
  for (const auto& c : cases) {
    const VideoRun run =
        Run(std::string("video ") + c.mode + "\r\nsend out.txt @vmode \" \" @maxx \" \" @maxy\r\n");
    EXPECT_EQ(run.err, "") << c.mode;
    EXPECT_EQ(run.out, std::string(c.figures) + "\r\n") << c.mode;
    EXPECT_EQ(run.screen.width, c.width) << c.mode;
    EXPECT_EQ(run.screen.height, c.height) << c.mode;
  }
}

// Points in the four corners and the middle, drawn in the colour `video` leaves (the highest of
// the first 16, or the mode's highest), must be exactly those pixels on a black screen; y grows
// upwards, so (0, 0) is the bottom-left pixel of the picture.
TEST_F(VideoRunTest, CornerPointsLandOnTheirPixelsInEveryModeFamily) {
  const struct {
    const char* mode;
    const char* profile;
    uint32_t colour;  // what the default palette shows for the drawing colour
  } cases[] = {
      {"l", "svga", 0xFFFFFF},    // 256 colours, chained
      {"w", "svga", 0xFFFFFF},    // 256 colours, unchained planes
      {"m", "svga", 0xFFFFFF},    // 16 colours in four planes
      {"g", "svga", 0xFFFFFF},    // 16 colours, 350 lines
      {"o", "svga", 0xFFFFFF},    // 2 colours, one plane
      {"a", "svga", 0xAAAAAA},    // CGA 4 colours, interleaved banks: palette 2, colour 3
      {"c", "svga", 0xAAAAAA},    // CGA 2 colours, foreground 7
      {"x", "svga", 0xFFFFFF},    // 256 colours in 12 banks of 64 KB
      {"z", "svga", 0xFFFFFF},    // 1280x1024, 20 banks
      {"s2", "svga", 0xFFFFFF},   // HiColor 5-6-5
      {"x1", "svga", 0xFFFFFF},   // HiColor 5-5-5, 24 banks
      {"s3", "svga", 0xFFFFFF},   // true colour, 3 bytes a pixel
      {"s", "et4000", 0xFFFFFF},  // 256 colours through the ET4000's own banks
      {"x", "et4000", 0xFFFFFF},
      // every chipset's own bank routine and BIOS mode
      {"s", "aheada", 0xFFFFFF},
      {"s", "aheadb", 0xFFFFFF},
      {"s", "ati", 0xFFFFFF},
      {"s", "chips", 0xFFFFFF},
      {"s", "cirrus", 0xFFFFFF},
      {"s", "compaq", 0xFFFFFF},
      {"s", "genoa", 0xFFFFFF},
      {"s", "ncr", 0xFFFFFF},
      {"s", "oak", 0xFFFFFF},
      {"s", "paradise", 0xFFFFFF},
      {"s", "trident", 0xFFFFFF},
      {"s", "video7", 0xFFFFFF},
      {"s", "et3000", 0xFFFFFF},
  };
  for (const auto& c : cases) {
    const VideoRun run = Run(std::string("video ") + c.mode +
                                 "\r\npoint 0 0\r\npoint @maxx 0\r\npoint 0 @maxy\r\n"
                                 "point @maxx @maxy\r\npoint 100 100\r\n",
                             {std::string("--machine=") + c.profile});
    ASSERT_EQ(run.err, "") << c.mode;
    const video_test::Picture& p = run.screen;
    ASSERT_GT(p.width, 100) << c.mode;
    const int w = p.width, h = p.height;
    auto expected = [&](int x, int y) {
      const bool lit = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
      return lit || (x == 100 && y == h - 1 - 100) ? c.colour : 0u;
    };
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (p.At(x, y) != expected(x, y) && ++wrong <= 3)
          ADD_FAILURE() << c.mode << " on " << c.profile << ": pixel " << x << "," << y << " is "
                        << std::hex << p.At(x, y);
      }
    }
    EXPECT_EQ(wrong, 0) << c.mode;
  }
}

}  // namespace
