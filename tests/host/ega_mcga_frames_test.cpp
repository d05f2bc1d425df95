// One frame per family of the EGA and the MCGA: small programs (tests/fixtures/video/*.asm)
// draw through the BIOS, the registers and display memory, dosrun saves the screen, and the
// test paints the picture it expects from what the program wrote and the colour rule of the
// display: 64 colours (rgbRGB) on the enhanced display in 350 lines, line 4 as the intensity
// in 200 lines, video and intensity lines on the monochrome display, the DAC on the MCGA.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <ostream>

#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;
using test::ToolPath;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xBBGGRR
  double aspect = 0;
};

Picture ReadPng(const fs::path& path) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGBA;
  pic.width = int(image.width);
  pic.height = int(image.height);
  pic.rgb.resize(size_t(pic.width) * size_t(pic.height));
  png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr);
  for (uint32_t& p : pic.rgb) p &= 0xFFFFFFu;
  FILE* fp = std::fopen(path.c_str(), "rb");
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  png_init_io(read, fp);
  png_read_info(read, info);
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  if (png_get_pHYs(read, info, &px, &py, &unit) && py) pic.aspect = double(px) / double(py);
  png_destroy_read_struct(&read, &info, nullptr);
  std::fclose(fp);
  return pic;
}

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16;
}

// The enhanced display in 350 lines: bits 2, 1, 0 red, green, blue at 2/3; bits 5, 4, 3 at 1/3.
uint32_t RgbRgb(int v) {
  auto level = [&](int two_thirds, int one_third) {
    return uint32_t(((v >> two_thirds) & 1) * 0xAA + ((v >> one_third) & 1) * 0x55);
  };
  return Rgb(level(2, 5), level(1, 4), level(0, 3));
}

// 200 lines: red, green, blue from bits 2-0 and the intensity from bit 4; dark yellow is brown.
uint32_t Irgb(int v) {
  int i = (v & 0x10) ? 0x55 : 0;
  uint32_t r = (v & 4) ? 0xAA : 0, g = (v & 2) ? 0xAA : 0, b = (v & 1) ? 0xAA : 0;
  if ((v & 7) == 6 && !i) g = 0x55;
  return Rgb(r + uint32_t(i), g + uint32_t(i), b + uint32_t(i));
}

// A 6-bit DAC level on 8 bits.
uint32_t Dac(int r, int g, int b) {
  auto l = [](int six) { return uint32_t((six << 2) | (six >> 4)); };
  return Rgb(l(r), l(g), l(b));
}

struct FrameCase {
  const char* program;
  const char* machine;
  int width, height;
  double aspect;
  std::function<uint32_t(int x, int y)> expected;
};

// Bit `x` of the byte that the rows of a 1-bit-per-pixel picture hold at column x / 8.
bool Bit(uint8_t byte, int x) {
  return byte & (0x80 >> (x & 7));
}

const uint8_t kEga350Palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                    0x38, 0x09, 0x2A, 0x3B, 0x24, 0x12, 0x3E, 0x3F};
const uint8_t kEga64kPalette[16] = {0x00, 0x2A, 0x07, 0x07, 0x14, 0x3F, 0x07, 0x07,
                                    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};
const uint8_t kEga200Palette[16] = {0x00, 0x38, 0x14, 0x06, 0x3F, 0x07, 0x0F, 0x2A,
                                    0x10, 0x11, 0x12, 0x13, 0x2C, 0x15, 0x16, 0x17};

const FrameCase kCases[] = {
    {"ega350", "ega", 640, 350, 1.371,
     [](int x, int y) {
       int colour = x / 40;            // bars five bytes wide
       if (x == y + 100) colour = 15;  // the diagonal
       return RgbRgb(kEga350Palette[colour]);
     }},
    {"ega64k", "ega64k", 640, 350, 1.371,
     [](int x, int y) {
       int column = x / 8;
       uint8_t low = (column & 1) ? 0xFF : 0x0F;
       uint8_t high = (column & 2) ? 0xF0 : (y & 16) ? 0x3C : 0x00;
       int value = (Bit(low, x) ? 1 : 0) | (Bit(high, x) ? 4 : 0);
       return RgbRgb(kEga64kPalette[value]);
     }},
    {"ega200", "ega", 640, 200, 2.4, [](int x, int) { return Irgb(kEga200Palette[x / 40]); }},
    {"egamono", "egamono", 640, 350, 1.371,
     [](int x, int) {
       int column = x / 8;
       int value = ((column & 1) ? 1 : 0) | ((column & 2) ? 4 : 0);
       // 1: video (normal), 4: video and intensity (bright), 5: intensity alone (black).
       return value == 1 ? Rgb(0xAA, 0xAA, 0xAA) : value == 4 ? Rgb(0xFF, 0xFF, 0xFF) : 0u;
     }},
    {"mcga11", "mcga", 640, 480, 1.0,
     [](int x, int y) {
       uint8_t byte = uint8_t((x / 8) ^ y);
       return Bit(byte, x) ? Dac(10, 40, 63) : Dac(5, 0, 0);
     }},
    {"mcga13", "mcga", 320, 200, 1.2,
     [](int x, int y) {
       int i = (x + 2 * y) & 0xFF;
       return Dac(i / 4, (5 * i) & 63, 63 - i / 4);
     }},
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.program << " on " << c.machine;
}

class EgaMcgaFrames : public testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_ega_" + std::string(GetParam().program) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(EgaMcgaFrames, ScreenIsThePictureTheRuleGives) {
  const FrameCase& c = GetParam();
  fs::path source =
      fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/video" / (std::string(c.program) + ".asm");
  fs::path com = dir_ / "PROG.COM";
  ASSERT_EQ(RunProcess({"/usr/bin/nasm", "-f", "bin", "-o", com.string(), source.string()}, dir_)
                .exit_code,
            0);
  test::ProcessResult r =
      RunProcess({ToolPath("dosrun").string(), "--headless", std::string("--machine=") + c.machine,
                  "--screenshot=shot.png", "PROG.COM"},
                 dir_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Picture pic = ReadPng(dir_ / "shot.png");
  ASSERT_EQ(pic.width, c.width);
  ASSERT_EQ(pic.height, c.height);
  EXPECT_NEAR(pic.aspect, c.aspect, 0.01);
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (pic.rgb[size_t(y) * size_t(c.width) + size_t(x)] != c.expected(x, y) && !differing++)
        first_x = x, first_y = y;
  EXPECT_EQ(differing, 0) << "first at (" << first_x << ", " << first_y << ")";
}

INSTANTIATE_TEST_SUITE_P(Families, EgaMcgaFrames, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.program);
                         });

}  // namespace
}  // namespace host
