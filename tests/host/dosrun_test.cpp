// Whole runs of dosrun on small DOS programs: scripted keys, the screenshot and text dump at
// the end, the WAV of a speaker program, the time limit, and bad options.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using test::AssembleCom;
using test::ReadFile;
using test::RunProcess;
using test::ToolPath;

class DosrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesto_dosrun_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(fs::exists(ToolPath("dosrun"))) << "build the dosrun target first";
  }
  void TearDown() override { fs::remove_all(dir_); }

  test::ProcessResult Dosrun(std::vector<std::string> args) {
    args.insert(args.begin(), ToolPath("dosrun").string());
    return RunProcess(args, dir_);
  }

  fs::path dir_;
};

struct Png {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;
  double aspect = 0;
};

Png ReadPng(const fs::path& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGBA;
  png.width = int(image.width);
  png.height = int(image.height);
  png.rgba.resize(size_t(png.width) * size_t(png.height));
  png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr);
  FILE* fp = std::fopen(path.c_str(), "rb");
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  png_init_io(read, fp);
  png_read_info(read, info);
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  if (png_get_pHYs(read, info, &px, &py, &unit) && py) png.aspect = double(px) / double(py);
  png_destroy_read_struct(&read, &info, nullptr);
  std::fclose(fp);
  return png;
}

// The colours found in one text cell (9x16 pixels) of a 720x400 screen.
std::vector<uint32_t> CellColours(const Png& png, int row, int column) {
  std::vector<uint32_t> colours;
  for (int y = row * 16; y < row * 16 + 16; ++y) {
    for (int x = column * 9; x < column * 9 + 9; ++x) {
      uint32_t c = png.rgba[size_t(y) * size_t(png.width) + size_t(x)] & 0xFFFFFFu;
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  }
  std::sort(colours.begin(), colours.end());
  return colours;
}

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16;
}

TEST_F(DosrunTest, KeysScreenshotAndTextDump) {
  fs::path program = AssembleCom("keys", dir_);
  ASSERT_FALSE(program.empty()) << "nasm failed";
  test::ProcessResult r = Dosrun({"--headless", "--keys=@0.5 x, @1 f11", "--screenshot=shot.png",
                                  "--text-dump=screen.txt", "KEYS.COM"});
  EXPECT_EQ(r.exit_code, 'x') << r.err;
  EXPECT_EQ(r.err, "");

  std::string text = ReadFile(dir_ / "screen.txt");
  // The F11 key word is 8500h: character 00h shows as a blank, scan 85h as CP437 85h.
  std::string expected = "Kesto host\nok\nx \u00E0\n";
  for (int row = 3; row < 25; ++row) expected += "\n";
  EXPECT_EQ(text, expected);

  Png png = ReadPng(dir_ / "shot.png");
  ASSERT_EQ(png.width, 720);
  ASSERT_EQ(png.height, 400);
  EXPECT_NEAR(png.aspect, 1.35, 0.01);
  // "K" light grey on black, "o" yellow on blue, an empty cell black.
  EXPECT_EQ(CellColours(png, 0, 0), (std::vector<uint32_t>{Rgb(0, 0, 0), Rgb(0xAA, 0xAA, 0xAA)}));
  EXPECT_EQ(CellColours(png, 1, 0),
            (std::vector<uint32_t>{Rgb(0xFF, 0xFF, 0x55), Rgb(0, 0, 0xAA)}));
  EXPECT_EQ(CellColours(png, 10, 40), (std::vector<uint32_t>{Rgb(0, 0, 0)}));
}

TEST_F(DosrunTest, KeysTypedAheadArriveInOrder) {
  ASSERT_FALSE(AssembleCom("keys", dir_).empty());
  test::ProcessResult r = Dosrun({"--keys=A alt-x", "--text-dump=screen.txt", "keys"});
  EXPECT_EQ(r.exit_code, 'A') << r.err;
  // Alt+X: character 00h, scan 2Dh ("-").
  EXPECT_EQ(ReadFile(dir_ / "screen.txt").substr(0, 18), "Kesto host\nok\nA -\n");
}

// Rising edges of a square wave in 16-bit samples (see audio_test.cpp).
std::vector<size_t> RisingEdges(const std::vector<int16_t>& s, size_t from, size_t to) {
  std::vector<size_t> edges;
  for (size_t i = std::max<size_t>(from, 2); i < std::min(to, s.size()); ++i) {
    if (s[i] - s[i - 1] > 4000 && s[i - 1] - s[i - 2] <= 4000) edges.push_back(i);
  }
  return edges;
}

TEST_F(DosrunTest, SpeakerProgramGivesWavWithTheDivisorsFrequencies) {
  ASSERT_FALSE(AssembleCom("tone", dir_).empty());
  test::ProcessResult r = Dosrun({"--audio=tone.wav", "TONE.COM"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string wav = ReadFile(dir_ / "tone.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  std::vector<int16_t> s((wav.size() - 44) / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
  const double rate = 44100, tick_s = 65536.0 / 1193182.0;
  // Nine ticks of each tone (the first starts up to a tick late), nine of silence between.
  std::vector<size_t> all = RisingEdges(s, 0, s.size());
  ASSERT_GT(all.size(), 100u);
  size_t gap = 0;
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i] - all[i - 1] > all[gap + 1] - all[gap]) gap = i - 1;
  std::vector<size_t> first(all.begin(), all.begin() + ptrdiff_t(gap) + 1);
  std::vector<size_t> second(all.begin() + ptrdiff_t(gap) + 1, all.end());
  auto hz = [&](const std::vector<size_t>& e) {
    return double(e.size() - 1) * rate / double(e.back() - e.front());
  };
  EXPECT_NEAR(hz(first), 1193182.0 / 1193, 1193182.0 / 1193 * 0.01);
  EXPECT_NEAR(hz(second), 1193182.0 / 2712, 1193182.0 / 2712 * 0.01);
  EXPECT_NEAR(double(first.back() - first.front()) / rate, 9 * tick_s, 2 * tick_s);
  EXPECT_NEAR(double(second.front() - first.back()) / rate, 9 * tick_s, 2 * tick_s);
  EXPECT_NEAR(double(second.back() - second.front()) / rate, 9 * tick_s, 2 * tick_s);
}

// A program that switches the speaker itself, timed by channel 2, sounds at the pitch its
// loop counts in both clock modes. The pitch is the median over windows of 20 periods, so a
// stall of the host in real time cannot move it.
TEST_F(DosrunTest, SpeakerLoopTimedByChannel2HasItsPitchInBothClockModes) {
  ASSERT_FALSE(AssembleCom("toneloop", dir_).empty());
  const double rate = 44100, expected_hz = 1193182.0 / 3200;
  for (const char* time : {"--time=virtual", "--time=real"}) {
    SCOPED_TRACE(time);
    test::ProcessResult r = Dosrun({"--headless", time, "--audio=loop.wav", "TONELOOP.COM"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string wav = ReadFile(dir_ / "loop.wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> s((wav.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
    std::vector<size_t> edges = RisingEdges(s, 0, s.size());
    ASSERT_GE(edges.size(), 180u);
    std::vector<double> hz;
    for (size_t i = 0; i + 20 < edges.size(); ++i)
      hz.push_back(20 * rate / double(edges[i + 20] - edges[i]));
    std::nth_element(hz.begin(), hz.begin() + ptrdiff_t(hz.size() / 2), hz.end());
    EXPECT_NEAR(hz[hz.size() / 2], expected_hz, expected_hz * 0.0015);
  }
}

// Scripted mouse input reaches a DOS program through int 33h: each event calls its routine
// on the driver's stack with the event's registers, positions are display pixels scaled to
// the driver's 640 x 200 text screen and clamped to the range it set (100 to 500), and the
// state, press and release data and motion counters agree. Without a driver, reset gives 0.
TEST_F(DosrunTest, MouseDriverServesScriptedMouseInput) {
  ASSERT_FALSE(AssembleCom("mouse", dir_).empty());
  const std::string keys =
      "--keys=@0.1 move:360,100 @0.2 press:1 @0.3 release:1 @0.4 press:2 release:2 "
      "@0.5 move:2000,2000 @1 x";
  test::ProcessResult r = Dosrun({keys, "MOUSE.COM"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "FFFF 0003 \r\n"
            // AX (condition) BX (buttons) CX DX (position) SI DI (mickeys) SS
            "0001 0000 0140 0032 0000 FF9C 00E0 \r\n"
            "0002 0001 0140 0032 0000 FF9C 00E0 \r\n"
            "0004 0000 0140 0032 0000 FF9C 00E0 \r\n"
            "0008 0002 0140 0032 0000 FF9C 00E0 \r\n"
            "0010 0000 0140 0032 0000 FF9C 00E0 \r\n"
            "0001 0000 01F4 00C7 00B4 00C6 00E0 \r\n"
            "0000 01F4 00C7 \r\n"       // 03h
            "0000 0001 0140 0032 \r\n"  // 05h, left
            "0000 0001 0140 0032 \r\n"  // 06h, right
            "00B4 00C6 \r\n");          // 0Bh
  test::ProcessResult none = Dosrun({"--nomouse", keys, "MOUSE.COM"});
  ASSERT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out.substr(0, 5), "0000 ");
  EXPECT_EQ(none.out.find("\r\n"), none.out.size() - 2);
}

TEST_F(DosrunTest, MaxTimeEndsAProgramThatNeverStops) {
  ASSERT_FALSE(AssembleCom("spin", dir_).empty());
  test::ProcessResult r = Dosrun({"--max-time=0.05", "--screenshot=end.png", "spin.com"});
  EXPECT_EQ(r.exit_code, 124);
  EXPECT_NE(r.err.find("time limit"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "end.png"));  // captures at the end are still taken
}

TEST_F(DosrunTest, ProgramsThatCannotLoadSayWhy) {
  auto write = [&](const char* name, std::vector<uint8_t> bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  // A header that declares four 512-byte pages of a file holding 64 bytes.
  std::vector<uint8_t> cut(64, 0x90);
  const uint8_t header[] = {'M', 'Z', 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF};
  std::copy(std::begin(header), std::end(header), cut.begin());
  write("cut.exe", cut);
  write("stub.exe", {'M', 'Z', 0x90, 0x90, 0xCD, 0x20});
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"cut.exe", "dosrun: cannot load C:\\CUT.EXE: bad EXE header"},
      {"stub.exe", "dosrun: cannot load C:\\STUB.EXE: bad EXE header"},
  };
  for (const auto& c : cases) {
    test::ProcessResult r = Dosrun({c.file});
    EXPECT_EQ(r.exit_code, 125) << c.file;
    EXPECT_EQ(r.err.find(c.says), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(DosrunTest, BoundPresentationPointsToKestort) {
  std::ofstream(dir_ / "intro.txt") << "exit\r\n";
  ASSERT_EQ(
      RunProcess({ToolPath("kltool").string(), "create", "show.kl", "intro.txt"}, dir_).exit_code,
      0);
  ASSERT_EQ(
      RunProcess({ToolPath("kltool").string(), "bind", "show.kl", "SHOW.EXE"}, dir_).exit_code, 0);
  test::ProcessResult r = Dosrun({"SHOW.EXE"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("is a bound presentation; play it with kestort"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(DosrunTest, BadOptionsStopBeforeTheProgramRuns) {
  ASSERT_FALSE(AssembleCom("keys", dir_).empty());
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--bogus", "keys.com"},
        std::vector<std::string>{"--screenshot=nodir/x.png", "keys.com"},
        std::vector<std::string>{"missing.com"}}) {
    test::ProcessResult r = Dosrun(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(args[0].substr(0, 8)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  test::ProcessResult help = Dosrun({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--max-time=SECONDS"), std::string::npos);
}

}  // namespace
}  // namespace host
