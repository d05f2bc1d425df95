// Captures: PNG with the pixel aspect, the text dump's code page mapping, and the animated
// GIF read back through giflib's decoder.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/gif_recorder.h"
#include "host/png_writer.h"
#include "host/text_dump.h"
#include "pc/clock.h"
#include "pc/code_page_437.h"

namespace host {
namespace {

using pc::video::Frame;
using pc::video::PackRgba;

// Each test passes its own file name, so the captures don't overwrite one another, and removes the
// file once its checks are done.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// Blocks of 4 x 4 pixels: red steps by 30 per block across, green by 50 per block down, and blue
// is the seed everywhere. Bytes wrap, so at width 40 and seed 1 the last block has red 9 * 30 + 1
// = 271, stored as 15. A 32 x 20 picture has 8 * 5 = 40 colours, few enough for one GIF table to
// hold exactly.
Frame Pattern(int w, int h, int seed) {
  Frame f;
  f.width = w;
  f.height = h;
  f.pixel_aspect = 1.2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.rgba.push_back(PackRgba(uint8_t(x / 4 * 30 + seed), uint8_t(y / 4 * 50), uint8_t(seed)));
  return f;
}

TEST(Capture, PngHoldsEveryPixelAndTheAspect) {
  Frame f = Pattern(40, 25, 1);
  std::string path = TempPath("kesto_capture_test.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, f, error)) << error;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  // Set after the header is read, because that call fills in the file's own format. RGBA takes
  // four bytes a pixel, which matches one uint32_t.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(size_t(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 40u);
  EXPECT_EQ(image.height, 25u);
  EXPECT_EQ(pixels, f.rgba);

  // pHYs: 1.2 times as many pixels per unit across as down.
  FILE* fp = std::fopen(path.c_str(), "rb");
  // The simplified libpng reader used above doesn't expose pHYs, so the file is opened again
  // through the full interface.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  png_read_info(png, info);
  png_uint_32 px = 0, py = 0;
  int unit = -1;
  ASSERT_TRUE(png_get_pHYs(png, info, &px, &py, &unit));
  // The two integers must be in the ratio 6:5 almost to the last bit; a rounded pair such as 2835
  // and 2363 gives 1.19975 and fails.
  EXPECT_DOUBLE_EQ(double(px) / double(py), 1.2);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  std::remove(path.c_str());
}

TEST(Capture, PngToAMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-dir/a.png", Pattern(2, 2, 0), error));
  EXPECT_NE(error.find("/nonexistent-dir/a.png"), std::string::npos);
}

TEST(Capture, TextDumpMapsCodePage437AndTrims) {
  // The second row needs its explicit length 6, since a plain C string would end at the first NUL.
  // Its NULs become spaces, and the trailing FFh bytes are trimmed like blanks. The row of spaces
  // leaves an empty line.
  std::vector<std::string> rows = {std::string("Hi \x01\xC9\xCD\xBB \xE1\x9B   "),
                                   std::string("\0\0 x\xFF\xFF", 6), std::string(5, ' ')};
  EXPECT_EQ(TextScreenToUtf8(rows), "Hi \u263A\u2554\u2550\u2557 \u00DF\u00A2\n   x\n\n");
  EXPECT_EQ(pc::Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(pc::Cp437ToUnicode(0xB0), U'\u2591');
  EXPECT_EQ(pc::Cp437ToUnicode('A'), U'A');
}

TEST(Capture, GifHasOneImagePerChangeWithVirtualTimeDelays) {
  std::string path = TempPath("kesto_capture_test.gif");
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(path, error)) << error;
  Frame a = Pattern(32, 20, 0), b = a, c = Pattern(16, 10, 5);
  // Four white pixels in row 3, columns 4 to 7; the pattern itself has no white.
  for (int x = 4; x < 8; ++x) b.rgba[size_t(3 * 32 + x)] = PackRgba(255, 255, 255);
  const uint64_t s = pc::kPitHz;
  ASSERT_TRUE(gif.AddFrame(a, 0, error));
  ASSERT_TRUE(gif.AddFrame(a, s / 10, error));  // unchanged: no new image
  ASSERT_TRUE(gif.AddFrame(b, s / 2, error));
  ASSERT_TRUE(gif.AddFrame(c, s * 3 / 4, error));  // another size: scaled to the first
  ASSERT_TRUE(gif.Close(s * 2, error)) << error;

  int err = 0;
  GifFileType* in = DGifOpenFileName(path.c_str(), &err);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(DGifSlurp(in), GIF_OK);
  EXPECT_EQ(in->SWidth, 32);
  EXPECT_EQ(in->SHeight, 20);
  ASSERT_EQ(in->ImageCount, 3);
  int delays[3];
  for (int i = 0; i < 3; ++i) {
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(in, i, &gcb), GIF_OK);
    delays[i] = gcb.DelayTime;
  }
  EXPECT_EQ(delays[0], 50);
  EXPECT_EQ(delays[1], 25);
  EXPECT_EQ(delays[2], 125);
  // The second image is only the changed rectangle, with the exact colours.
  const SavedImage& second = in->SavedImages[1];
  EXPECT_EQ(second.ImageDesc.Left, 4);
  EXPECT_EQ(second.ImageDesc.Top, 3);
  EXPECT_EQ(second.ImageDesc.Width, 4);
  EXPECT_EQ(second.ImageDesc.Height, 1);
  const ColorMapObject* map = second.ImageDesc.ColorMap;
  ASSERT_NE(map, nullptr);
  // Raster bytes are indices into the image's colour table, counted from the corner of its own
  // rectangle, so index 0 here is screen pixel (4, 3).
  GifColorType white = map->Colors[second.RasterBits[0]];
  EXPECT_EQ(white.Red + white.Green + white.Blue, 3 * 255);
  // The first image is exact too: compare a few pixels.
  const SavedImage& first = in->SavedImages[0];
  // The first image covers the whole 32-pixel-wide screen, so 200 is x = 8, y = 6, and 639 is the
  // last pixel.
  for (int i : {0, 33, 200, 639}) {
    GifColorType got = first.ImageDesc.ColorMap->Colors[first.RasterBits[i]];
    uint32_t want = a.rgba[size_t(i)];
    EXPECT_EQ(PackRgba(got.Red, got.Green, got.Blue), want) << i;
  }
  DGifCloseFile(in, &err);
  std::remove(path.c_str());
}

TEST(Capture, GifOfManyColoursUsesTheColourCube) {
  // 320 distinct colours cannot share one table: each pixel gets the nearest cube colour.
  Frame f;
  f.width = 320;
  f.height = 1;
  // Red wraps at x = 256, but green has fallen from 255 to 127 by then, so no colour repeats.
  for (int x = 0; x < 320; ++x) f.rgba.push_back(PackRgba(uint8_t(x), uint8_t(255 - x / 2), 77));
  std::string path = TempPath("kesto_capture_cube.gif"), error;
  GifRecorder gif;
  ASSERT_TRUE(gif.Open(path, error));
  ASSERT_TRUE(gif.AddFrame(f, 0, error));
  ASSERT_TRUE(gif.Close(pc::kPitHz, error)) << error;
  int err = 0;
  GifFileType* in = DGifOpenFileName(path.c_str(), &err);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(DGifSlurp(in), GIF_OK);
  const SavedImage& image = in->SavedImages[0];
  for (int x = 0; x < 320; ++x) {
    GifColorType c = image.ImageDesc.ColorMap->Colors[image.RasterBits[x]];
    uint32_t want = f.rgba[size_t(x)];
    // Half a step of evenly spaced levels bounds the error: six levels are 51 apart, giving 25.5,
    // and seven are 42.5 apart, giving 21.25. Red is the low byte of a packed pixel.
    EXPECT_LE(std::abs(int(c.Red) - int(want & 0xFF)), 26) << x;
    EXPECT_LE(std::abs(int(c.Green) - int((want >> 8) & 0xFF)), 22) << x;
    EXPECT_LE(std::abs(int(c.Blue) - int((want >> 16) & 0xFF)), 26) << x;
  }
  DGifCloseFile(in, &err);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace host
