// GIF, PCX, TGA and TIFF pictures through kestort, against the decoders everyone uses: every
// file is made at test time by an encoder (ImageMagick, netpbm, giflib, or this file's own
// writers where no tool makes that variant), loaded, given its palette and put at (0, 0); the
// screen must equal what giflib, libtiff or ImageMagick decode from the same file, after the
// palette placement of the mode, at the precision of the mode's colours.
#include <gif_lib.h>
#ifdef KESTO_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_peers.h"
#include "video_run_support.h"

namespace {

using picture_peers::Bytes;
using picture_peers::Indexed;
using picture_peers::Precision;
using picture_peers::Rgb;
using video_test::VideoRun;
using video_test::VideoRunTest;

// The default colour table as the modes and the readers use it (6-bit components).
std::array<uint32_t, 256> DefaultTable() {
  std::array<uint32_t, 256> t{};
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; };
  for (int i = 0; i < 16; ++i) {
    // the 16 standard colours: intensity adds 21 to every component, brown has half green
    const uint32_t on = (i & 8) ? 63 : 42, off = (i & 8) ? 21 : 0;
    uint32_t r = (i & 4) ? on : off, g = (i & 2) ? on : off, b = (i & 1) ? on : off;
    if (i == 6) g = 21;
    t[i] = rgb(r, g, b);
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t v = 3 + 4 * i;
    t[16 + i] = rgb(v, v, 0);
    t[32 + i] = rgb(0, v, v);
    t[48 + i] = rgb(v, 0, v);
  }
  for (uint32_t v = 0; v < 64; ++v) {
    t[64 + v] = rgb(v, 0, 0);
    t[128 + v] = rgb(0, v, 0);
    t[192 + v] = rgb(0, 0, v);
  }
  return t;
}

// 6-bit components shown as 8-bit ones with the low bits clear (compared at kDac precision).
uint32_t FromLevels(uint32_t c) {
  return (c << 2) & 0xFCFCFC;
}
uint32_t ToLevels(uint32_t c) {
  return (c >> 2) & 0x3F3F3F;
}

enum class GifMode { k256, k16Planar, kHiColour };

// What a GIF decoded by giflib looks like on the screen of a mode.
Rgb GifOnScreen(const Indexed& gif, GifMode mode) {
  std::array<uint32_t, 256> levels = DefaultTable();
  const int n = static_cast<int>(gif.table.size());
  const int first = mode == GifMode::k256 ? 256 - n : 0;
  for (int i = 0; i < n; ++i) levels[first + i] = ToLevels(gif.table[i]);
  Rgb out{gif.width, gif.height, Bytes(size_t(gif.width) * gif.height * 3)};
  for (size_t i = 0; i < gif.indices.size(); ++i) {
    const int index = gif.indices[i];
    uint32_t c = 0;
    if (mode == GifMode::k256) c = FromLevels(levels[(index + first) & 255]);
    if (mode == GifMode::k16Planar) c = FromLevels(levels[index & 15]);
    if (mode == GifMode::kHiColour) {
      // the file's own 8-bit components
      c = index < n ? gif.table[index]
                    : FromLevels(levels[index]) | ((levels[index] >> 4) & 0x030303);
    }
    out.rgb[3 * i] = uint8_t(c >> 16);
    out.rgb[3 * i + 1] = uint8_t(c >> 8);
    out.rgb[3 * i + 2] = uint8_t(c);
  }
  return out;
}

// A GIF written code by code: one literal code per pixel, the code width following the
// decoder's table as it grows, and no clear code when the table is full (a deferred clear).
Bytes LiteralGif(int width, int height, const Bytes& indices) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  put16(width);
  put16(height);
  b.insert(b.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  b.push_back(0x2C);
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  b.push_back(0);
  const int min_code = 8, clear = 256;
  b.push_back(uint8_t(min_code));
  Bytes data;
  uint32_t acc = 0;
  int acc_bits = 0;
  auto emit = [&](int code, int width_bits) {
    acc |= uint32_t(code) << acc_bits;
    acc_bits += width_bits;
    while (acc_bits >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      acc_bits -= 8;
    }
  };
  int code_bits = min_code + 1, next = clear + 2, limit = 1 << code_bits;
  emit(clear, code_bits);
  bool first = true;
  for (const uint8_t index : indices) {
    emit(index, code_bits);
    if (!first && next < 4096) {
      ++next;
      if (next >= limit && code_bits < 12) {
        ++code_bits;
        limit <<= 1;
      }
    }
    first = false;
  }
  emit(clear + 1, code_bits);
  if (acc_bits > 0) data.push_back(uint8_t(acc));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    b.push_back(uint8_t(n));
    b.insert(b.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

// A GIF by giflib with a 4-colour global table, two extension blocks and a 16-colour local
// table for its image.
bool GiflibLocalTableGif(const picture_peers::fs::path& path, int width, int height) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  EGifSetGifVersion(gif, true);
  GifColorType global[4] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}};
  GifColorType local[16];
  for (int i = 0; i < 16; ++i)
    local[i] = {uint8_t(i * 16 + 7), uint8_t(250 - i * 9), uint8_t((i * 77) & 0xFF)};
  ColorMapObject* global_map = GifMakeMapObject(4, global);
  ColorMapObject* local_map = GifMakeMapObject(16, local);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, global_map) == GIF_OK;
  const uint8_t control[4] = {0, 10, 0, 0};
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
  const char comment[] = "a comment block";
  ok = ok && EGifPutComment(gif, comment) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, local_map) == GIF_OK;
  std::vector<GifPixelType> row(width);
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = GifPixelType((x * 3 + y * 5 + x * y) % 16);
    ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(global_map);
  GifFreeMapObject(local_map);
  return ok;
}

// TGA files of 16-bit pixels (5-5-5), which the tools at hand do not write.
Bytes Tga16(const Rgb& picture, bool top_down) {
  Bytes b(18, 0);
  b[2] = 2;
  b[12] = uint8_t(picture.width);
  b[13] = uint8_t(picture.width >> 8);
  b[14] = uint8_t(picture.height);
  b[15] = uint8_t(picture.height >> 8);
  b[16] = 16;
  b[17] = top_down ? 0x20 : 0;
  for (int r = 0; r < picture.height; ++r) {
    const int y = top_down ? r : picture.height - 1 - r;
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.At(x, y);
      const uint16_t p = uint16_t(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
      b.push_back(uint8_t(p));
      b.push_back(uint8_t(p >> 8));
    }
  }
  return b;
}

class PictureFormatTest : public VideoRunTest {
 protected:
  picture_peers::fs::path At(const std::string& name) { return dir_ / name; }
  bool Tool(const std::string& name) { return picture_peers::FindTool(name).has_value(); }

  // Loads `file` in `mode`, applies its palette (unless the mode has direct colours) and puts
  // it at (0, 0).
  VideoRun Show(const std::string& mode, const std::string& file, bool palette = true,
                const std::string& before = "") {
    std::string script = "video " + mode + "\r\n" + before + "pload " + file + "\r\n";
    if (palette) script += "palette p0\r\n";
    script += "putup p0\r\n";
    return Run(script);
  }

  // Writes the test pattern and runs a tool that turns it into `out`.
  bool Encode(const Rgb& pattern, std::vector<std::string> argv, const std::string& out,
              bool to_stdout = false) {
    picture_peers::WritePpm(At("src.ppm"), pattern);
    if (to_stdout) return picture_peers::RunTool(argv, dir_, out);
    argv.push_back(out);
    return picture_peers::RunTool(argv, dir_);
  }
};

TEST_F(PictureFormatTest, GifsShowAsGiflibDecodesThem) {
  if (!Tool("convert") || !Tool("ppmtogif")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  struct Case {
    const char* name;
    std::vector<std::string> modes;
  };
  // made by the encoders: 16 colours, 256 colours interlaced, 2 colours (1 bit), 13 colours
  // by netpbm, a local colour table by giflib, literal codes with a deferred clear
  ASSERT_TRUE(Encode(picture_peers::Pattern(77, 53, 16), {"convert", "src.ppm"}, "g16.gif"));
  ASSERT_TRUE(Encode(picture_peers::Pattern(101, 67, 256),
                     {"convert", "src.ppm", "-interlace", "GIF"}, "g256i.gif"));
  ASSERT_TRUE(Encode(picture_peers::Pattern(33, 20, 2), {"convert", "src.ppm"}, "g2.gif"));
  ASSERT_TRUE(
      Encode(picture_peers::Pattern(50, 31, 13), {"ppmtogif", "src.ppm"}, "gnet.gif", true));
  ASSERT_TRUE(GiflibLocalTableGif(At("glocal.gif"), 45, 29));
  Bytes literal(200 * 100);
  for (size_t i = 0; i < literal.size(); ++i) literal[i] = uint8_t((i * 7 + i / 200) & 0xFF);
  picture_peers::WriteBytes(At("glit.gif"), LiteralGif(200, 100, literal));
  const Case cases[] = {
      {"g16.gif", {"l", "m"}},   {"g256i.gif", {"l", "s2", "s3"}}, {"g2.gif", {"l"}},
      {"gnet.gif", {"l", "s2"}}, {"glocal.gif", {"l", "m"}},       {"glit.gif", {"l"}},
  };
  for (const Case& c : cases) {
    const std::optional<Indexed> peer = picture_peers::GiflibDecode(At(c.name));
    ASSERT_TRUE(peer.has_value()) << c.name;
    for (const std::string& mode : c.modes) {
      const bool hicolour = mode[0] == 's';
      const VideoRun run = Show(mode, c.name, !hicolour);
      ASSERT_EQ(run.err, "") << c.name << " in " << mode;
      const GifMode how = hicolour      ? GifMode::kHiColour
                          : mode == "m" ? GifMode::k16Planar
                                        : GifMode::k256;
      const Precision precision = mode == "s2"   ? picture_peers::kHi16
                                  : mode == "s3" ? picture_peers::kTrueColour
                                                 : picture_peers::kDac;
      picture_peers::ExpectShown(run.screen, GifOnScreen(*peer, how), precision,
                                 std::string(c.name) + " in " + mode);
    }
  }
}

TEST_F(PictureFormatTest, SixteenColourGifTakesTheTopEntries) {
  if (!Tool("convert")) GTEST_SKIP() << "ImageMagick missing";
  ASSERT_TRUE(Encode(picture_peers::Pattern(20, 10, 16), {"convert", "src.ppm"}, "g16.gif"));
  const std::optional<Indexed> peer = picture_peers::GiflibDecode(At("g16.gif"));
  ASSERT_TRUE(peer.has_value());
  ASSERT_EQ(peer->table.size(), 16u);
  // the pixel values and the palette entries, read back by the script
  const VideoRun run =
      Run("video l\r\npload g16.gif\r\npalette p0\r\nputup p0\r\n"
          "getcolor 0 9 a\r\ngetcolor 5 9 b\r\nsend out.txt @a \",\" @b\r\n");
  ASSERT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::to_string(240 + peer->indices[0]) + "," +
                         std::to_string(240 + peer->indices[5]) + "\r\n");
}

TEST_F(PictureFormatTest, PcxShowsAsTheToolsDecodeIt) {
  if (!Tool("convert") || !Tool("ppmtopcx") || !Tool("pcxtoppm"))
    GTEST_SKIP() << "ImageMagick or netpbm missing";
  // 256 colours by ImageMagick (one plane, the palette after the marker), 16 colours by netpbm
  // (four planes of one bit, the header's palette)
  ASSERT_TRUE(Encode(picture_peers::Pattern(91, 45, 256),
                     {"convert", "src.ppm", "-type", "Palette"}, "p256.pcx"));
  ASSERT_TRUE(Encode(picture_peers::Pattern(61, 37, 16), {"ppmtopcx", "src.ppm"}, "p16.pcx", true));
  const Bytes p16 = picture_peers::ReadBytes(At("p16.pcx"));
  ASSERT_GT(p16.size(), 128u);
  EXPECT_EQ(p16[3], 1);   // bits
  EXPECT_EQ(p16[65], 4);  // planes
  const struct {
    const char* name;
    const char* mode;
  } cases[] = {{"p256.pcx", "l"}, {"p16.pcx", "m"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(picture_peers::RunTool({"pcxtoppm", c.name}, dir_, "peer.ppm"));
    const Rgb peer = picture_peers::ReadPpm(At("peer.ppm"));
    const VideoRun run = Show(c.mode, c.name);
    ASSERT_EQ(run.err, "") << c.name;
    picture_peers::ExpectShown(run.screen, peer, picture_peers::kDac, c.name);
  }
}

TEST_F(PictureFormatTest, PcxWithoutTheMarkerKeepsTheDefaultPalette) {
  if (!Tool("convert")) GTEST_SKIP() << "ImageMagick missing";
  ASSERT_TRUE(Encode(picture_peers::Pattern(40, 20, 256),
                     {"convert", "src.ppm", "-type", "Palette"}, "full.pcx"));
  Bytes file = picture_peers::ReadBytes(At("full.pcx"));
  ASSERT_GT(file.size(), 128u + 769);
  ASSERT_EQ(file[file.size() - 769], 12);
  file.resize(file.size() - 769);
  picture_peers::WriteBytes(At("bare.pcx"), file);
  // the indices from the runs, as the format has them; the colours from the default table,
  // entries 0 to 15 from the header
  const int width = 40, height = 20, line = file[66] | (file[67] << 8);
  Bytes indices;
  for (size_t at = 128; indices.size() < size_t(line) * height;) {
    const uint8_t b = file[at++];
    if ((b & 0xC0) == 0xC0)
      indices.insert(indices.end(), b & 0x3F, file[at++]);
    else
      indices.push_back(b);
  }
  std::array<uint32_t, 256> levels = DefaultTable();
  for (int i = 0; i < 16; ++i)
    levels[i] = ToLevels(uint32_t{file[16 + 3 * i]} << 16 | uint32_t{file[17 + 3 * i]} << 8 |
                         file[18 + 3 * i]);
  Rgb expected{width, height, Bytes(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = FromLevels(levels[indices[size_t(y) * line + x]]);
      uint8_t* px = &expected.rgb[(size_t(y) * width + x) * 3];
      px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c);
    }
  const VideoRun run = Show("l", "bare.pcx");
  ASSERT_EQ(run.err, "");
  picture_peers::ExpectShown(run.screen, expected, picture_peers::kDac, "bare.pcx");
}

// netpbm decodes the TGA files: ImageMagick's reader keeps the stored row order whatever the
// origin bit says (and its writer marks top-row-first data as bottom row first).
TEST_F(PictureFormatTest, TgaShowsAsNetpbmDecodesIt) {
  if (!Tool("convert") || !Tool("tgatoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  const Rgb pattern = picture_peers::Pattern(70, 40, 300);
  // 24 bits by ImageMagick, bottom row first and top row first; 16 bits written here
  ASSERT_TRUE(Encode(pattern, {"convert", "src.ppm"}, "t24.tga"));
  ASSERT_TRUE(Encode(pattern, {"convert", "src.ppm", "-orient", "TopLeft"}, "t24top.tga"));
  ASSERT_EQ(picture_peers::ReadBytes(At("t24top.tga"))[17] & 0x20, 0x20);
  picture_peers::WriteBytes(At("t16.tga"), Tga16(pattern, false));
  picture_peers::WriteBytes(At("t16top.tga"), Tga16(pattern, true));
  const struct {
    const char* name;
    const char* mode;
    Precision precision;
    const char* before;
  } cases[] = {
      {"t24.tga", "s3", picture_peers::kTrueColour, ""},
      {"t24top.tga", "s3", picture_peers::kTrueColour, "set preload off\r\n"},
      {"t16.tga", "s1", picture_peers::kHi15, ""},
      {"t16top.tga", "s1", picture_peers::kHi15, ""},
      {"t16.tga", "s2", picture_peers::kHi15, "set preload off\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(picture_peers::RunTool({"tgatoppm", c.name}, dir_, "peer.ppm"));
    const Rgb peer = picture_peers::ReadPpm(At("peer.ppm"));
    const VideoRun run = Show(c.mode, c.name, false, c.before);
    ASSERT_EQ(run.err, "") << c.name;
    picture_peers::ExpectShown(run.screen, peer, c.precision,
                               std::string(c.name) + " in " + c.mode + " " + c.before);
  }
}

#ifdef KESTO_HAVE_LIBTIFF
// libtiff's decode: the raw samples of every row, top row first.
std::optional<Rgb> LibtiffSamples(const picture_peers::fs::path& path, int& samples) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return std::nullopt;
  uint32_t width = 0, height = 0;
  uint16_t spp = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  samples = spp;
  Rgb out{int(width), int(height), Bytes(size_t(width) * height * 3)};
  Bytes line(TIFFScanlineSize(tif));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y) < 0) {
      TIFFClose(tif);
      return std::nullopt;
    }
    for (uint32_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k)
        out.rgb[(size_t(y) * width + x) * 3 + k] = spp == 3 ? line[x * 3 + k] : line[x];
  }
  TIFFClose(tif);
  return out;
}
#endif

TEST_F(PictureFormatTest, TiffShowsAsLibtiffDecodesIt) {
#ifndef KESTO_HAVE_LIBTIFF
  GTEST_SKIP() << "libtiff missing";
#else
  if (!Tool("convert") || !Tool("pnmtotiff")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  const Rgb colours = picture_peers::Pattern(66, 41, 300);
  const Rgb few = picture_peers::Pattern(66, 41, 200);
  const std::vector<std::string> one_strip = {"-compress", "none",    "-depth",
                                              "8",         "-define", "tiff:rows-per-strip=41"};
  auto convert = [&](const Rgb& source, std::vector<std::string> extra, const std::string& out) {
    std::vector<std::string> argv = {"convert", "src.ppm"};
    argv.insert(argv.end(), one_strip.begin(), one_strip.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    return Encode(source, argv, out);
  };
  // RGB in both byte orders, 8-bit palette and grey in both, and RGB by netpbm
  ASSERT_TRUE(convert(colours, {}, "ii24.tif"));
  ASSERT_TRUE(convert(colours, {"-define", "tiff:endian=msb"}, "mm24.tif"));
  ASSERT_TRUE(convert(few, {"-type", "Palette"}, "ii8.tif"));
  ASSERT_TRUE(convert(few, {"-type", "Grayscale", "-define", "tiff:endian=msb"}, "mm8.tif"));
  ASSERT_TRUE(
      Encode(colours, {"pnmtotiff", "-none", "-rowsperstrip=41", "src.ppm"}, "net24.tif", true));
  EXPECT_EQ(picture_peers::ReadBytes(At("mm24.tif"))[0], 'M');
  const std::array<uint32_t, 256> levels = DefaultTable();
  const struct {
    const char* name;
    const char* mode;
    const char* before;
  } cases[] = {{"ii24.tif", "s3", ""},
               {"mm24.tif", "s3", "set preload off\r\n"},
               {"ii8.tif", "l", "palette\r\n"},
               {"mm8.tif", "l", "palette\r\nset preload off\r\n"},
               {"net24.tif", "s3", ""}};
  for (const auto& c : cases) {
    int samples = 0;
    std::optional<Rgb> peer = LibtiffSamples(At(c.name), samples);
    ASSERT_TRUE(peer.has_value()) << c.name;
    Precision precision = picture_peers::kTrueColour;
    if (samples == 1) {
      // no palette comes with the picture: the raw values index the mode's default table
      for (size_t i = 0; i < peer->rgb.size(); i += 3) {
        const uint32_t c6 = FromLevels(levels[peer->rgb[i]]);
        peer->rgb[i] = uint8_t(c6 >> 16), peer->rgb[i + 1] = uint8_t(c6 >> 8);
        peer->rgb[i + 2] = uint8_t(c6);
      }
      precision = picture_peers::kDac;
    }
    const VideoRun run = Show(c.mode, c.name, false, c.before);
    ASSERT_EQ(run.err, "") << c.name;
    picture_peers::ExpectShown(run.screen, *peer, precision, std::string(c.name) + " " + c.before);
  }
#endif
}

}  // namespace
