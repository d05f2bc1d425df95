// Golden frames of the cards before the EGA: tests/fixtures/video/cards.asm draws a picture
// on each card (mode set, palette calls, pixels written into the card's interleaved memory)
// and dosrun's screenshot must equal the picture this test paints from the same rule: the
// colour of each pixel from its position, through the card's colours.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/video/rom_fonts.h"
#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;
using test::ToolPath;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;
};

bool ReadPng(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  picture.width = int(image.width);
  picture.height = int(image.height);
  picture.rgba.resize(size_t(image.width) * image.height);
  bool ok = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | r | g << 8 | b << 16;
}

// The sixteen colours of a CGA display, as the monitor shows them.
constexpr uint32_t kCgaColours[16] = {
    Rgb(0, 0, 0),     Rgb(0, 0, 170),    Rgb(0, 170, 0),    Rgb(0, 170, 170),
    Rgb(170, 0, 0),   Rgb(170, 0, 170),  Rgb(170, 85, 0),   Rgb(170, 170, 170),
    Rgb(85, 85, 85),  Rgb(85, 85, 255),  Rgb(85, 255, 85),  Rgb(85, 255, 255),
    Rgb(255, 85, 85), Rgb(255, 85, 255), Rgb(255, 255, 85), Rgb(255, 255, 255)};
constexpr uint32_t kMonoNormal = Rgb(170, 170, 170), kMonoBright = Rgb(255, 255, 255);

// A six-bit palette value: bits 0-2 blue, green, red at two thirds, bits 3-5 at one third.
uint32_t Rgb64(int v) {
  auto c = [&](int hi, int lo) { return uint32_t(((v >> hi) & 1) * 170 + ((v >> lo) & 1) * 85); };
  return Rgb(c(2, 5), c(1, 4), c(0, 3));
}

Picture Paint(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
  Picture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.rgba[size_t(y) * size_t(width) + size_t(x)] = pixel(x, y);
  return p;
}

// Five monochrome cells: normal, bright, underlined, reverse, invisible; no cursor.
Picture MonoText() {
  auto font = pc::video::RomFont8x14();
  return Paint(720, 350, [&](int x, int y) {
    int cell = x / 9, column = x % 9;
    if (y >= 14 || cell >= 5) return Rgb(0, 0, 0);
    bool on = column < 8 && ((font[size_t('A' + cell) * 14 + size_t(y)] >> (7 - column)) & 1);
    switch (cell) {
      case 0:
        return on ? kMonoNormal : Rgb(0, 0, 0);
      case 1:
        return on ? kMonoBright : Rgb(0, 0, 0);
      case 2:
        return on || (y == 13 && column < 8) ? kMonoNormal : Rgb(0, 0, 0);
      case 3:
        return on ? Rgb(0, 0, 0) : kMonoNormal;
      default:
        return Rgb(0, 0, 0);
    }
  });
}

struct Case {
  const char* machine;
  const char* card;  // the CARD_ define of the program
  Picture expected;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Mode 04h, background blue, palette 0 at high intensity.
  cases.push_back({"cga", "CGA", Paint(320, 200, [](int x, int y) {
                     static constexpr int kColours[4] = {1, 10, 12, 14};
                     return kCgaColours[kColours[(x + y / 8) & 3]];
                   })});
  // Mode 09h with palette register 15 turned red.
  cases.push_back({"pcjr", "PCJR", Paint(320, 200, [](int x, int y) {
                     int c = (x / 2 + y) & 15;
                     return kCgaColours[c == 15 ? 4 : c];
                   })});
  cases.push_back({"tandy", "PCJR", Paint(320, 200, [](int x, int y) {
                     int c = (x / 2 + y) & 15;
                     return kCgaColours[c == 15 ? 4 : c];
                   })});
  cases.push_back({"hercules", "HERCULES", Paint(720, 348, [](int x, int y) {
                     return ((x / 2) ^ (y / 2)) & 1 ? kMonoNormal : Rgb(0, 0, 0);
                   })});
  cases.push_back({"incolor", "INCOLOR", Paint(720, 348, [](int x, int y) {
                     int c = (x / 8 + y / 4) & 15;
                     return Rgb64((5 * c + 1) & 63);
                   })});
  // Mode 40h: white on black.
  cases.push_back({"att", "ATT", Paint(640, 400, [](int x, int y) {
                     return (x / 4 + y / 2) & 1 ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
                   })});
  cases.push_back({"mda", "MDA", MonoText()});
  return cases;
}

class CardFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesto_cards_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CardFrames, EachCardShowsThePictureItsRuleMakes) {
  const fs::path source = fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/video/cards.asm";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.machine);
    std::string program = std::string(c.card) + ".COM";
    auto assembled = RunProcess({"/usr/bin/nasm", "-f", "bin", std::string("-DCARD_") + c.card,
                                 "-o", (dir_ / program).string(), source.string()},
                                dir_);
    ASSERT_EQ(assembled.exit_code, 0) << assembled.err;
    std::string shot = std::string(c.machine) + ".png";
    auto run = RunProcess({ToolPath("dosrun").string(), "--headless",
                           std::string("--machine=") + c.machine, "--screenshot=" + shot, program},
                          dir_);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture frame;
    ASSERT_TRUE(ReadPng(dir_ / shot, frame));
    ASSERT_EQ(frame.width, c.expected.width);
    ASSERT_EQ(frame.height, c.expected.height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < frame.rgba.size(); ++i) {
      if (frame.rgba[i] != c.expected.rgba[i] && !differing++) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at x=" << first % size_t(frame.width)
                             << " y=" << first / size_t(frame.width);
  }
}

}  // namespace
}  // namespace host
