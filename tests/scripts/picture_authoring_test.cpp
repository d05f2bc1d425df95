// kltool topic and topng against kestort: PNG files made here become pictures and clips that a
// script shows with the PNG's own colours (colours the display can show exactly are chosen,
// so the round trip is exact), topng gives the PNG back, the quantisation keeps an image of
// few colours exactly, and bad input fails with one line.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video_run_support.h"

namespace {

namespace fs = std::filesystem;
using video_test::Picture;
using video_test::ReadPng;
using video_test::VideoRun;
using video_test::VideoRunTest;

// 8-bit levels the display makes from 6-bit and 5-bit ones.
uint8_t Level6(int v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}
uint8_t Level5(int v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// Writes a PNG: a palette PNG when `palette` is given (indexes one a pixel), else RGB.
void WritePng(const fs::path& path, int w, int h, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>* palette) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = palette ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB;
  if (palette) image.colormap_entries = static_cast<png_uint_32>(palette->size() / 3);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                      palette ? palette->data() : nullptr))
      << image.message;
}

class PictureAuthoringTest : public VideoRunTest {
 protected:
  host::test::ProcessResult Kltool(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {host::test::ToolPath("kltool").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return host::test::RunProcess(argv, dir_);
  }
  // The screen's pixels under an image of w x h put at (0, 0), as RGB top row first.
  static std::vector<uint8_t> BottomLeft(const Picture& screen, int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = screen.height - h; y < screen.height; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = screen.At(x, y);
        rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      }
    return rgb;
  }
};

TEST_F(PictureAuthoringTest, PalettePngShowsItsColoursAndComesBack) {
  // 120 x 90 with 200 colours the DAC shows exactly; a clip of it with offsets too
  const int w = 120, h = 90;
  std::vector<uint8_t> palette, indexes(size_t(w) * h), rgb;
  for (int i = 0; i < 200; ++i)
    palette.insert(palette.end(), {Level6(i % 64), Level6((i * 7) % 64), Level6((i * 13) % 64)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      indexes[size_t(y) * w + x] = static_cast<uint8_t>((x + 3 * y) % 200);
  for (const uint8_t i : indexes)
    rgb.insert(rgb.end(), palette.begin() + 3 * i, palette.begin() + 3 * i + 3);
  WritePng(dir_ / "in.png", w, h, indexes, &palette);
  const auto made = Kltool({"topic", "in.png", "castle.pic", "--mode=L"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const VideoRun run = Run("video l\r\npload castle\r\npalette p0\r\nputup 0 0 p0\r\n");
  ASSERT_EQ(run.err, "");
  EXPECT_EQ(BottomLeft(run.screen, w, h), rgb);
  const auto back = Kltool({"topng", "castle.pic", "back.png"});
  ASSERT_EQ(back.exit_code, 0) << back.err;
  Picture shown;
  ASSERT_TRUE(ReadPng(dir_ / "back.png", shown));
  EXPECT_EQ(shown.width, w);
  EXPECT_EQ(shown.height, h);
  EXPECT_EQ(shown.rgb, rgb);
  // a clip carries no palette: shown with the picture's, at its offsets
  const auto clip = Kltool({"topic", "in.png", "castle.clp", "--mode=L", "--xoff=7", "--yoff=9"});
  ASSERT_EQ(clip.exit_code, 0) << clip.err;
  const VideoRun put =
      Run("video l\r\npload castle.pic\r\npalette p0\r\ncload castle.clp 1\r\nputup -7 -9 1\r\n");
  ASSERT_EQ(put.err, "");
  EXPECT_EQ(BottomLeft(put.screen, w, h), rgb);
}

TEST_F(PictureAuthoringTest, TrueColourPngsInEveryLayout) {
  // colours each layout shows exactly: few enough for a palette, or on the HiColor levels
  const int w = 64, h = 48;
  struct Case {
    const char* mode;
    std::vector<uint8_t> (*colour)(int x, int y);
  };
  const Case cases[] = {
      {"L",  // 12 colours: kept exactly
       [](int x, int y) {
         const int i = (x / 6 + y / 8) % 12;
         return std::vector<uint8_t>{Level6(i * 5), Level6(63 - i * 5), Level6(i * 3)};
       }},
      {"M",  // 9 colours into a 16-colour mode
       [](int x, int y) {
         const int i = (x / 8 + y / 6) % 9;
         return std::vector<uint8_t>{Level6(i * 7), Level6(i * 2), Level6(63 - i * 7)};
       }},
      {"S2",
       [](int x, int y) {
         return std::vector<uint8_t>{Level5(x % 32), Level6((x + y) % 64), Level5(y % 32)};
       }},
      {"S1",
       [](int x, int y) {
         return std::vector<uint8_t>{Level5(y % 32), Level5(x % 32), Level5((x * y) % 32)};
       }},
      {"S3",
       [](int x, int y) {
         return std::vector<uint8_t>{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::vector<uint8_t> p = c.colour(x, y);
        rgb.insert(rgb.end(), p.begin(), p.end());
      }
    WritePng(dir_ / "in.png", w, h, rgb, nullptr);
    const auto made = Kltool({"topic", "in.png", "pic.pic", std::string("--mode=") + c.mode});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const VideoRun run =
        Run(std::string("video ") + c.mode + "\r\npload pic\r\npalette p0\r\nputup 0 0 p0\r\n");
    ASSERT_EQ(run.err, "");
    EXPECT_EQ(BottomLeft(run.screen, w, h), rgb);
    const auto back = Kltool({"topng", "pic.pic", "back.png"});  // the picture names its mode
    ASSERT_EQ(back.exit_code, 0) << back.err;
    Picture shown;
    ASSERT_TRUE(ReadPng(dir_ / "back.png", shown));
    EXPECT_EQ(shown.rgb, rgb);
  }
}

TEST_F(PictureAuthoringTest, ManyColoursAreCutToThePaletteByTheStatedRule) {
  // 4096 colours into 16: every pixel shows the palette colour nearest to it, and the
  // 16 colours shown are the means of boxes, so no pixel is far from its own colour
  const int w = 64, h = 64;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgb.insert(rgb.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2)});
  WritePng(dir_ / "in.png", w, h, rgb, nullptr);
  ASSERT_EQ(Kltool({"topic", "in.png", "pic.pic", "--mode=L"}).exit_code, 0);
  ASSERT_EQ(Kltool({"topic", "in.png", "few.pic", "--mode=M"}).exit_code, 0);
  const auto back = Kltool({"topng", "few.pic", "back.png"});
  ASSERT_EQ(back.exit_code, 0) << back.err;
  Picture shown;
  ASSERT_TRUE(ReadPng(dir_ / "back.png", shown));
  std::set<uint32_t> colours;
  for (int i = 0; i < w * h; ++i)
    colours.insert(uint32_t(shown.rgb[3 * i]) << 16 | uint32_t(shown.rgb[3 * i + 1]) << 8 |
                   shown.rgb[3 * i + 2]);
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GE(colours.size(), 8u);
  for (int i = 0; i < w * h; ++i) {
    int nearest = 1 << 30, own = 0;
    for (const uint32_t c : colours) {
      int d = 0;
      for (int k = 0; k < 3; ++k) {
        const int v = int((c >> (16 - 8 * k)) & 0xFF) - rgb[3 * i + k];
        d += v * v;
      }
      nearest = std::min(nearest, d);
    }
    for (int k = 0; k < 3; ++k) {
      const int v = int(shown.rgb[3 * i + k]) - rgb[3 * i + k];
      own += v * v;
    }
    // the shown colour is the nearest one (6-bit levels move a component by at most 3)
    ASSERT_LE(own, nearest + 3 * 2 * 3 * 255) << i;
  }
}

TEST_F(PictureAuthoringTest, BadInputFailsWithOneLine) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 200);
  WritePng(dir_ / "in.png", 16, 16, rgb, nullptr);
  std::ofstream(dir_ / "not.png") << "no picture";
  std::ofstream(dir_ / "junk.pic") << "\x34\x12junk that is no picture at all";
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"topic", "not.png", "a.pic", "--mode=L"}, "not.png"},
      {{"topic", "in.png", "a.pic", "--mode=3"}, "mode"},
      {{"topic", "in.png", "a.pic", "--mode=A"}, "mode"},
      {{"topic", "in.png", "a.clp", "--mode=S2"}, "clip"},
      {{"topic", "in.png", "a.pic"}, "--mode"},
      {{"topng", "junk.pic", "b.png", "--mode=L"}, "Error loading picture"},
      {{"topng", "in.png", "b.png"}, "--mode"},
  };
  for (const auto& c : cases) {
    const auto r = Kltool(c.words);
    EXPECT_EQ(r.exit_code, 2) << c.words[1];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
