// Mode selection through kestort: which modes each machine can show (and the message when it
// cannot), the screen a mode gives (@vmode, the window, the screenshot size), and the pixels
// the surface puts in the corners of every mode family, banks above 0 included.
#include <string>
#include <vector>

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

// Every machine against the modes whose rules read different hardware flags: one run per
// machine asks `ifvideo` for each mode, and one run per mode on a plain CGA (which can show
// almost none of them) gives the message of each rule.
TEST_F(VideoRunTest, EveryMachineOffersExactlyTheModesItsHardwareCanShow) {
  const std::vector<std::string> modes = {"1", "2", "3", "a", "b", "d", "e",  "f",  "g", "h",
                                          "i", "k", "l", "m", "n", "o", "p",  "r",  "s", "t",
                                          "u", "v", "w", "x", "y", "z", "s1", "s2", "s3"};
  const char* const vga_family = "1,3,a,d,e,f,g,i,l,m,o,w,";
  const struct {
    const char* profile;
    std::string available;
  } cases[] = {
      {"cga", "1,a,k,"},
      {"mda", "2,"},
      {"hercules", "2,h,"},
      {"incolor", "2,h,n,"},
      {"dual", "1,2,a,"},
      {"pcjr", "1,a,b,k,"},
      {"tandy", "1,a,b,"},
      {"att", "1,a,k,"},
      {"toshiba", "1,a,k,"},
      {"ega", "1,3,a,d,e,f,g,"},
      {"ega64k", "1,3,a,d,e,f,"},
      {"egacolor", "1,a,d,e,"},
      {"egamono", "2,e,"},
      {"mcga", "1,a,l,o,"},
      {"vga", vga_family},
      // 256-colour and 1024-line modes follow the chipset flags and the display memory
      {"ati", std::string(vga_family) + "p,r,s,t,u,v,x,"},
      {"everex", std::string(vga_family) + "p,r,u,"},  // 256 KB
      {"compaq", std::string(vga_family) + "s,"},
      {"ncr", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"trident", std::string(vga_family) + "p,r,s,u,v,"},  // the 8800 has no 800x600x256
      {"trident8900", std::string(vga_family) + "p,r,s,t,u,v,x,"},
      {"video7", std::string(vga_family) + "p,r,s,t,u,v,x,"},
      {"genoa", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"cirrusold", std::string(vga_family) + "p,"},
      {"paradise", std::string(vga_family) + "p,r,s,u,v,"},
      {"chips", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"et3000", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"et4000", std::string(vga_family) + "p,r,s,t,u,v,x,s1,s2,s3,"},
      {"aheada", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"aheadb", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"cirrus", std::string(vga_family) + "p,r,s,t,u,v,"},
      {"oak", std::string(vga_family) + "p,s,t,u,v,x,y,"},  // R has no Oak set routine
  };
  std::string script = "set o \"\"\r\n";
  for (const std::string& m : modes)
    script += "ifvideo " + m + " a" + m + "\r\ngoto b" + m + "\r\na" + m + ":\r\nset o @o$\"" + m +
              ",\"\r\nb" + m + ":\r\n";
  script += "send out.txt @o\r\n";
  // The run lists the modes in the order asked.
  auto in_order = [&](const std::string& listed) {
    std::string ordered;
    for (const std::string& m : modes)
      if (("," + listed).find("," + m + ",") != std::string::npos) ordered += m + ",";
    return ordered;
  };
  for (const auto& c : cases) {
    const VideoRun run = Run(script, {std::string("--machine=") + c.profile});
    EXPECT_EQ(run.err, "") << c.profile;
    EXPECT_EQ(run.out, in_order(c.available) + "\r\n") << c.profile;
  }

  const struct {
    const char* profile;
    const char* mode;
    const char* message;
  } refusals[] = {
      {"cga", "2", "Monochrome adapter required"},
      {"mda", "1", "(CGA) Color Graphics adapter required"},
      {"cga", "3", "EGA with Enhanced Color Display required"},
      {"cga", "b", "IBM PCjr or Tandy 1000 required"},
      {"cga", "d", "EGA with Color Display required"},
      {"cga", "e", "EGA with Monochrome or Enhanced Color Display required"},
      {"cga", "g", "EGA with Enhanced Color Display required"},
      {"ega64k", "g", "EGA with 128k or more video memory required"},
      {"cga", "i", "PS/2 or VGA with Analog Display required"},
      {"mda", "k", "AT&T 6300 or Toshiba with plasma display required"},
      {"cga", "l", "PS/2 or VGA with Analog Display required"},
      {"mcga", "m", "VGA required"},
      {"cga", "n", "Hercules InColor Card required"},
      {"cga", "o", "PS/2 or VGA required"},
      {"compaq", "p", "VGA with 800x600 mode required"},
      {"compaq", "r", "VGA with 640x400x256 mode required"},
      {"everex", "s", "VGA with 640x480x256 mode required"},
      {"trident", "t", "VGA with 800x600x256 mode required"},
      {"compaq", "u", "VGA with 1024x768x2 mode required"},
      {"everex", "v", "VGA with 1024x768x16 mode required"},
      {"ega", "w", "VGA with analog color monitor required"},
      {"cirrus", "x", "VGA with 1024x768x256 mode required"},
      {"ati", "y", "VGA with 1280x1024x16 mode required"},
      {"oak", "z", "VGA with 1280x1024x256 mode required"},
      {"ati", "s1", "VGA with 640x480 HiColor 15 mode required"},
      {"ati", "s3", "VGA with 640x480 HiColor 24 mode required"},
  };
  for (const auto& c : refusals) {
    const VideoRun run =
        Run(std::string("video ") + c.mode + "\r\n", {std::string("--machine=") + c.profile});
    EXPECT_EQ(run.err, std::string("intro.txt(1): ") + c.message + "\r\n")
        << c.profile << " " << c.mode;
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
      // the pitch widened to 1024 pixels so no line crosses a bank, and where the memory is
      // too small for that, kept
      {"t", "et4000", 0xFFFFFF},   // widened: 600 lines of 1024 bytes fit in 1 MB
      {"t", "genoa", 0xFFFFFF},    // not widened: 512 KB
      {"s2", "et4000", 0xFFFFFF},  // kept: 2048 bytes a line do not fit the offset register
      {"t3", "svga", 0xFFFFFF},    // kept: 2400 bytes a line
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

// Which modes get the widened pitch, as the run reports it; the corner test above shows that
// the pixels land where the display shows them either way.
TEST_F(VideoRunTest, BankedModesWidenTheirPitchOnlyWhenItFits) {
  const struct {
    const char* profile;
    const char* mode;
    const char* report;  // empty: no widening considered
  } cases[] = {
      {"et4000", "s", "pitch widened to 1024 bytes"},
      {"et4000", "t", "pitch widened to 1024 bytes"},
      {"genoa", "t", "pitch not widened: 600 KB needed"},
      {"et4000", "r", "pitch widened to 1024 bytes"},
      {"et4000", "x", ""},    // already a power of two
      {"et4000", "l", ""},    // not a banked mode
      {"et4000", "s2", ""},   // the offset register cannot hold 2048 bytes
      {"paradise", "s", ""},  // 4 KB banks: no line crosses a bank unseen
  };
  for (const auto& c : cases) {
    const VideoRun run = Run(std::string("video ") + c.mode + "\r\n",
                             {std::string("--machine=") + c.profile, "--debug=video"});
    const size_t at = run.err.find("[video] pitch ");
    const std::string report =
        at == std::string::npos ? "" : run.err.substr(at + 8, run.err.find('\n', at) - at - 8);
    EXPECT_EQ(report, c.report) << c.profile << " " << c.mode;
  }
}

}  // namespace
