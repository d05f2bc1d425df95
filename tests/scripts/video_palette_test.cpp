// The colour commands in whole runs of kestort: the colour table and the attribute
// controller's palette registers read back by the script itself through the ports, the
// colours of the screenshot against the rule that turns 6-bit levels into 8-bit ones, and
// the errors the commands report.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../host/process_support.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// Subroutines the scripts call: "dac n" appends entry n of the colour table as r,g,b; and
// "reg n" appends attribute register n (the display is switched on again afterwards).
constexpr const char* kReaders =
    "dac:\n"
    "out 967 @1\n"
    "set o @o$in(969)$\",\"$in(969)$\",\"$in(969)$\";\"\n"
    "return\n"
    "reg:\n"
    "set x in(986)\n"
    "out 960 @1\n"
    "set o @o$in(961)$\",\"\n"
    "out 960 32\n"
    "return\n";

struct PaletteRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;  // red in the low byte
  uint32_t At(int x, int y) const {
    return rgba[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] &
           0xFFFFFFu;
  }
};

class VideoPaletteTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_palette_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `body` on `machine` in batch error mode, keeping the screen at the end (/e) and
  // taking a screenshot of it; o is sent to out.txt, then the readers follow.
  PaletteRun Run(const std::string& machine, const std::string& body,
                 const std::string& options = "") {
    const std::string script = "set o\n" + body + "\nsend out.txt @o\nexit\n" + kReaders;
    std::string text;
    for (char c : script) {
      if (c == '\n') text += '\r';
      text += c;
    }
    std::ofstream(dir_ / "src" / "test.txt", std::ios::binary) << text;
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "shot.png");
    PaletteRun run;
    const host::test::ProcessResult made = host::test::RunProcess(
        {host::test::ToolPath("kltool").string(), "create", "demo.kl", "src/test.txt"}, dir_);
    if (made.exit_code != 0) {
      ADD_FAILURE() << "kltool: " << made.err;
      return run;
    }
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(),
                                     "--headless",
                                     "--max-time=60",
                                     "--machine=" + machine,
                                     "--screenshot=shot.png",
                                     "demo.kl",
                                     "/d",
                                     "/s",
                                     "/e"};
    if (!options.empty()) argv.push_back(options);
    const host::test::ProcessResult result = host::test::RunProcess(argv, dir_);
    run.exit_code = result.exit_code;
    run.err = result.err;
    run.out = host::test::ReadFile(dir_ / "out.txt");
    if (run.out.ends_with("\r\n")) run.out.resize(run.out.size() - 2);
    return run;
  }

  Picture Screenshot() {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const fs::path path = dir_ / "shot.png";
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr);
    return picture;
  }

  fs::path dir_;
};

// A 6-bit level as the display shows it in 8 bits.
constexpr uint32_t Level8(uint32_t six) {
  return (six << 2) | (six >> 4);
}
constexpr uint32_t Shown(uint32_t r, uint32_t g, uint32_t b) {
  return Level8(r) | Level8(g) << 8 | Level8(b) << 16;
}
// A 64-colour register value as the display shows it: two thirds and one third per component.
constexpr uint32_t Shown64(uint8_t v) {
  return Shown((v & 4 ? 42 : 0) + (v & 0x20 ? 21 : 0), (v & 2 ? 42 : 0) + (v & 0x10 ? 21 : 0),
               (v & 1 ? 42 : 0) + (v & 0x08 ? 21 : 0));
}

struct Case {
  std::string machine;
  std::string body;
  std::string out;
};

void RunCases(VideoPaletteTest& test, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine + ": " + c.body);
    const PaletteRun run = test.Run(c.machine, c.body);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(VideoPaletteTest, SetrgbInBothForms) {
  RunCases(
      *this,
      {
          // DAC form: 6-bit components
          {"vga", "video l\nsetrgb 5 63 0 0\ndac 5", "63,0,0;"},
          {"svga", "video l\nsetrgb 5 63 0 0 3\ndac 5\ndac 7\ndac 8", "63,0,0;63,0,0;21,21,21;"},
          // register form: levels, so 3 0 0 is both red bits
          {"vga", "video g\nsetrgb 5 3 0 0\nreg 5", "36,"},
          {"vga", "video g\nsetrgb 14 1 2 3\nreg 14", "43,"},
          // the ramp starts at the entry's colour: (0, 0, 42) is entry 1
          {"vga", "video l\nsetrgb 1 1 2 3 r 4\ndac 1\ndac 2\ndac 3\ndac 4\ndac 5",
           "0,0,42;1,2,45;2,4,48;3,6,51;42,0,42;"},
          // in register form the start is register 1's levels (0, 0, 2)
          {"vga", "video g\nsetrgb 1 1 0 0 R 3\nreg 1\nreg 2\nreg 3\nreg 4", "1,33,5,4,"},
      });
}

TEST_F(VideoPaletteTest, CycleMovesTheColoursAlong) {
  const std::string colours =
      "video l\nsetrgb 15 9 9 9\nsetrgb 16 1 0 0\nsetrgb 17 2 0 0\nsetrgb 18 3 0 0\n"
      "setrgb 19 4 0 0\nsetrgb 20 7 7 7\n";
  const std::string read = "\ndac 15\ndac 16\ndac 17\ndac 18\ndac 19\ndac 20";
  RunCases(*this,
           {
               // up: 19's colour to 16, each other one entry higher
               {"vga", colours + "cycle 1 16 4" + read, "9,9,9;4,0,0;1,0,0;2,0,0;3,0,0;7,7,7;"},
               {"vga", colours + "cycle 5 16 4" + read, "9,9,9;4,0,0;1,0,0;2,0,0;3,0,0;7,7,7;"},
               // down
               {"vga", colours + "cycle -1 16 4" + read, "9,9,9;2,0,0;3,0,0;4,0,0;1,0,0;7,7,7;"},
               {"vga", colours + "cycle -6 16 4" + read, "9,9,9;3,0,0;4,0,0;1,0,0;2,0,0;7,7,7;"},
               // register form, with a delay of 5 hundredths a step
               {"vga",
                "video g\ntimer\ncycle 2 1 3 5\nset t @elapsed\nif @t<100 too_fast\n"
                "if @t>130 too_slow\nreg 0\nreg 1\nreg 2\nreg 3\nreg 4",
                "0,2,3,1,4,"},
           });
}

TEST_F(VideoPaletteTest, RegisterCommands) {
  RunCases(*this,
           {
               {"vga", "video g\nchgcolor 0 1 15 0 3\nreg 0\nreg 3\nreg 15", "1,3,0,"},
               {"vga",
                "video g\nsetcolor 9 8 7 6 5 4 3 2 1 0 63 62 61 60 59 58\nreg 0\nreg 9\nreg 10\n"
                "reg 15",
                "9,0,63,58,"},
               // background 3 and CGA palette 1: green, red, brown at two thirds
               {"vga", "video a\nmode 3 1\nreg 0\nreg 1\nreg 2\nreg 3", "3,2,4,6,"},
               {"vga", "video a\nmode 0 4\nreg 0\nreg 1\nreg 2\nreg 3", "0,58,60,62,"},
               // palette without a buffer: the mode's default again
               {"vga", "video g\nchgcolor 1 63\npalette\nreg 1", "1,"},
               {"vga", "video a\nmode 1 0\npalette\nreg 0\nreg 1\nreg 2\nreg 3", "0,3,4,7,"},
           });
}

TEST_F(VideoPaletteTest, ColourNumbers) {
  RunCases(*this, {
                      {"svga", "video s2\ncolor 255 0 0\nset o @color", "-2048"},
                      {"svga", "video s1\ncolor 255 0 0\nset o @color", "31744"},
                      // three 6-bit components, of which the colour keeps 16 bits
                      {"vga", "video l\ncolor 255 0 0\nset o @color", "-4096"},
                      {"vga", "video l\ncolor 10\ncolor 3 r\nset o @color", "13"},
                      {"vga", "video g\ncolor 10\ncolor 9 r\nset o @color", "3"},
                      {"vga", "video g\ncolor 4 2\nset o @color", "4"},
                  });
}

TEST_F(VideoPaletteTest, BlinkSwitch) {
  // attribute register 10h bit 3: blinking; start-up turns it off
  RunCases(*this, {
                      {"vga", "reg 48", "4,"},
                      {"vga", "set blink on\nreg 48", "12,"},
                      {"vga", "set blink\nset blink off\nreg 48", "4,"},
                  });
}

TEST_F(VideoPaletteTest, PicturePalettes) {
  RunCases(
      *this,
      {
          // a capture keeps the colour table; palette and spread bring it back
          {"vga",
           "video l\nsetrgb 0 1 2 3\nsetrgb 255 4 5 6\npgetbuf 1\nsetrgb 0 63 63 63 256\n"
           "palette 1\ndac 0\ndac 1\ndac 255",
           "1,2,3;0,0,42;4,5,6;"},
          // eleven writes of entries 0 to 9, each after a retrace (70 a second), after two
          // retraces for reading the whole table
          {"vga",
           "video l\nsetrgb 0 10 10 10 10\npgetbuf 1\nsetrgb 0 0 0 0 10\ntimer\nspread 1\n"
           "set t @elapsed\nif @t<150 too_fast\nif @t>200 too_slow\ndac 0\ndac 9\ndac 10",
           "10,10,10;10,10,10;21,63,21;"},
          // in register form the registers, as levels
          {"vga", "video g\nchgcolor 1 63 2 36\npgetbuf 1\npalette\nreg 1\npalette 1\nreg 1\nreg 2",
           "1,63,36,"},
          {"vga", "video g\nchgcolor 1 63\npgetbuf 1\npalette\nspread 0 1 0\nreg 1", "63,"},
          // CGA palette and background
          {"vga", "video a\nmode 5 4\npgetbuf 1\npalette\npalette 1\nreg 0\nreg 1\nreg 3",
           "5,58,62,"},
          // no such buffer: nothing
          {"vga", "video l\nsetrgb 3 1 1 1\npalette 7\nspread 7\ndac 3", "1,1,1;"},
      });
}

// On the colour card: the BIOS copies of its mode and colour-select registers.
TEST_F(VideoPaletteTest, CgaRegisters) {
  RunCases(*this,
           {
               // bright backgrounds from the start; set blink sets mode register bit 5
               {"cga", "set o peek(4194405)", "9"},
               {"cga", "set blink on\nset o peek(4194405)", "41"},
               {"cga", "set blink on\nset blink off\nset o peek(4194405)", "9"},
               // mode A starts with palette 2 (the mode register's bit 2) on black
               {"cga", "video a\nset o peek(4194405)$\",\"$peek(4194406)", "46,32"},
               // background 3, palette 1: no bit 2, no bit 5 in the colour select
               {"cga", "video a\nmode 3 1\nset o peek(4194405)$\",\"$peek(4194406)", "42,3"},
               // palette 4: the intensity bit alone; palette 5: intensity, bits 5 and 2
               {"cga", "video a\nmode 0 4\nset o peek(4194405)$\",\"$peek(4194406)", "42,16"},
               {"cga", "video a\nmode 0 5\nset o peek(4194405)$\",\"$peek(4194406)", "46,48"},
           });
}

TEST_F(VideoPaletteTest, Errors) {
  struct ErrorCase {
    std::string machine;
    std::string body;
    std::string err;
  };
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {"vga", "video l\nsetrgb 250 0 0 0 10", "test.txt(3): Illegal argument(s)\r\n"},
           {"vga", "video l\nsetrgb 256 0 0 0", "test.txt(3): Illegal argument(s)\r\n"},
           {"vga", "video g\nsetrgb 16 0 0 0", "test.txt(3): Illegal argument(s)\r\n"},
           {"vga", "video l\nsetrgb 10 1 1 1 r 247", "test.txt(3): Illegal argument(s)\r\n"},
           {"vga", "video l\ncycle 3 250 10", "test.txt(3): Illegal argument(s)\r\n"},
           {"vga", "video l\ncycle 3 0 0", "test.txt(3): Illegal argument(s)\r\n"},
           {"vga", "video g\ncolor 20", "test.txt(3): Illegal color\r\n"},
           {"vga", "video g\ncolor 1 -1", "test.txt(3): Illegal color\r\n"},
           {"vga", "video g\nmode 17", "test.txt(3): Illegal color\r\n"},
           {"vga", "video a\nmode 0 -1", "test.txt(3): Illegal palette\r\n"},
           {"vga", "video a\nchgcolor 0 1", "test.txt(3): This command requires an EGA\r\n"},
           {"cga", "video a\nchgcolor 0 1", "test.txt(3): This command requires an EGA\r\n"},
           {"cga", "video c\nmode 1 -3", "test.txt(3): Illegal palette\r\n"},
           {"vga", "setcolor 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
            "test.txt(2): This command requires an EGA\r\n"},
           {"vga", "video l\nspread 0", "test.txt(3): Illegal argument(s)\r\n"},
       }) {
    SCOPED_TRACE(c.body);
    const PaletteRun run = Run(c.machine, c.body);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(VideoPaletteTest, ScreenshotShowsTheColours) {
  // 256 colours: the first pixels of the top line in colours 5 and 200
  PaletteRun run = Run("vga",
                       "video l\npoke 2684354560 5\npoke 2684354561 200\nsetrgb 5 63 0 0\n"
                       "setrgb 200 10 20 30\nsetrgb 0 0 0 21");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Picture picture = Screenshot();
  ASSERT_EQ(picture.width, 320);
  EXPECT_EQ(picture.At(0, 0), Shown(63, 0, 0));
  EXPECT_EQ(picture.At(1, 0), Shown(10, 20, 30));
  EXPECT_EQ(picture.At(2, 0), Shown(0, 0, 21));
  EXPECT_EQ(picture.At(319, 199), Shown(0, 0, 21));

  // 16 of 64 colours: the first eight pixels in colour 15 (all four planes enabled in the
  // sequencer's map mask), whose register becomes 24h
  run = Run("vga",
            "video g\nout 964 2\nout 965 15\npoke 2684354560 255\nsetrgb 15 3 0 0\nchgcolor 0 9");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  picture = Screenshot();
  ASSERT_EQ(picture.width, 640);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(picture.At(x, 0), Shown64(0x24)) << x;
  EXPECT_EQ(picture.At(8, 0), Shown64(0x09));

  // CGA palette 4 on background 1 in mode A: colour 3 of the first pixel is yellow
  run = Run("vga", "video a\npoke 3087007744 192\nmode 1 4");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  picture = Screenshot();
  EXPECT_EQ(picture.At(0, 0), Shown64(0x3E));
  EXPECT_EQ(picture.At(1, 0), Shown64(0x01));

  // the colour card in mode A with background 3 and palette 1: pixels 0 to 3 in colours 0 to 3
  // are cyan, green, red and brown
  run = Run("cga", "video a\npoke 3087007744 27\nmode 3 1");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  picture = Screenshot();
  ASSERT_EQ(picture.width, 320);
  EXPECT_EQ(picture.At(0, 0), Shown(0, 42, 42));
  EXPECT_EQ(picture.At(1, 0), Shown(0, 42, 0));
  EXPECT_EQ(picture.At(2, 0), Shown(42, 0, 0));
  EXPECT_EQ(picture.At(3, 0), Shown(42, 21, 0));
}

// A colour number as the colour display shows it (the EGA's 200-line modes): brown for 6.
constexpr uint32_t ShownIrgb(uint8_t n) {
  const uint32_t i = n & 8 ? 21 : 0;
  return Shown((n & 4 ? 42 : 0) + i, (n == 6 ? 21 : n & 2 ? 42 : 0) + i, (n & 1 ? 42 : 0) + i);
}

// The EGA's palette registers cannot be read back and it has no colour table: the colours the
// commands give show on the screen, the ramp form of setrgb starting from the register copy.
// In the 200-line modes the registers are written in colour-number form, bit 3 the intensity.
TEST_F(VideoPaletteTest, EgaRegistersShowTheirColours) {
  const std::string top_points =
      "color 1\npoint 0 @maxy\ncolor 2\npoint 1 @maxy\ncolor 3\npoint 2 @maxy\n"
      "color 4\npoint 3 @maxy\ncolor 15\npoint 4 @maxy\n";
  const struct {
    const char* mode;
    std::string body;
    std::vector<uint32_t> shown;  // the five pixels in colours 1, 2, 3, 4, 15
  } cases[] = {
      {"g", "setrgb 1 1 0 0 R 3", {Shown64(1), Shown64(33), Shown64(5), Shown64(4), Shown64(0x3F)}},
      {"g",
       "setcolor 0 9 18 27 36 45 54 63 7 7 7 7 7 7 7 40",
       {Shown64(9), Shown64(18), Shown64(27), Shown64(36), Shown64(40)}},
      {"g",
       "chgcolor 1 63 4 2\npalette\nchgcolor 2 7",
       {Shown64(1), Shown64(7), Shown64(3), Shown64(4), Shown64(0x3F)}},
      // levels 3 3 0 are 36h, whose colour number is 6
      {"d",
       "setrgb 3 3 3 0\nchgcolor 4 14",
       {ShownIrgb(1), ShownIrgb(2), ShownIrgb(6), ShownIrgb(14), ShownIrgb(15)}},
      // CGA palette 1 on background 3: cyan, green, red, brown
      {"a", "mode 3 1", {ShownIrgb(3), ShownIrgb(2), ShownIrgb(4), ShownIrgb(6)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ": " + c.body);
    const std::string points = c.shown.size() == 4
                                   ? "poke 3087007744 27\n"  // pixels in colours 0 to 3
                                   : top_points;
    const PaletteRun run = Run("ega", std::string("video ") + c.mode + "\n" + points + c.body);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Picture picture = Screenshot();
    for (size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(picture.At(static_cast<int>(i), 0), c.shown[i]) << i;
  }
}

}  // namespace
}  // namespace kesto::testing
