// The peers of the picture format tests: encoders run as tools (ImageMagick, netpbm), giflib
// and libtiff decoding in this process, PPM files, and the comparison of a decoded picture
// with the screen kestort showed (at the precision of the mode's colours).
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../host/process_support.h"
#include "video_run_support.h"

namespace picture_peers {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A picture as RGB triples, top row first.
struct Rgb {
  int width = 0, height = 0;
  Bytes rgb;
  uint32_t At(int x, int y) const {
    const size_t i = (size_t(y) * width + x) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

// A GIF as giflib gives it: the indices (top row first, interlacing undone) and the colour
// table the image uses.
struct Indexed {
  int width = 0, height = 0;
  Bytes indices;
  std::vector<uint32_t> table;  // 0xRRGGBB
};

inline std::optional<fs::path> FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && fs::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// Runs a tool found on the PATH in `dir`; standard output goes to `out` when given.
inline bool RunTool(const std::vector<std::string>& argv, const fs::path& dir,
                    const std::string& out = "") {
  std::optional<fs::path> tool = FindTool(argv[0]);
  if (!tool) return false;
  std::vector<std::string> args = argv;
  args[0] = tool->string();
  const host::test::ProcessResult r = host::test::RunProcess(args, dir);
  if (!out.empty()) std::ofstream(dir / out, std::ios::binary) << r.out;
  EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
  return r.exit_code == 0;
}

inline Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline void WritePpm(const fs::path& p, const Rgb& picture) {
  std::ofstream out(p, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}

// Reads a binary PPM of one byte per sample (the tools used write no comments).
inline Rgb ReadPpm(const fs::path& p) {
  Rgb picture;
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> picture.width >> picture.height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_TRUE(maxval >= 1 && maxval <= 255) << maxval;
  picture.rgb.resize(size_t(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
  // fewer levels (netpbm gives 16-bit TGA pixels as levels 0 to 31) scaled to 0 to 255
  if (maxval >= 1 && maxval < 255)
    for (uint8_t& v : picture.rgb) v = uint8_t((v * 255 + maxval / 2) / maxval);
  return picture;
}

// A test picture of `colours` (at most 512) distinct colours in stripes and checks, so that rows
// and columns are all different.
inline Rgb Pattern(int width, int height, int colours) {
  Rgb p{width, height, Bytes(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int c = (x * 7 + y * 13 + (x / 5) * (y / 3)) % colours;
      uint8_t* px = &p.rgb[(size_t(y) * width + x) * 3];
      px[0] = uint8_t(c * 37 + 11);
      px[1] = uint8_t(c * 91 + 5 + (c >> 8) * 64);
      px[2] = uint8_t(255 - c * 53 + (c >> 8) * 128);
    }
  return p;
}

inline std::optional<Indexed> GiflibDecode(const fs::path& p) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(p.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  std::optional<Indexed> result;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    Indexed out;
    out.width = image.ImageDesc.Width;
    out.height = image.ImageDesc.Height;
    out.indices.assign(image.RasterBits, image.RasterBits + size_t(out.width) * out.height);
    for (int i = 0; map != nullptr && i < map->ColorCount; ++i) {
      const GifColorType& c = map->Colors[i];
      out.table.push_back((uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue);
    }
    result = out;
  }
  DGifCloseFile(gif, &error);
  return result;
}

// The components of a colour the mode keeps: bits dropped from red, green and blue.
struct Precision {
  int red = 0, green = 0, blue = 0;
  uint32_t Reduce(uint32_t c) const {
    return (((c >> 16) & 0xFF) >> red) << 16 | (((c >> 8) & 0xFF) >> green) << 8 |
           ((c & 0xFF) >> blue);
  }
};
inline constexpr Precision kDac{2, 2, 2};   // 6-bit colour table levels
inline constexpr Precision kHi15{3, 3, 3};  // 5-5-5
inline constexpr Precision kHi16{3, 2, 3};  // 5-6-5
inline constexpr Precision kTrueColour{0, 0, 0};

// The picture must show at the bottom left corner of the screen (it was put at (0, 0)).
inline void ExpectShown(const video_test::Picture& screen, const Rgb& expected, Precision precision,
                        const std::string& what) {
  ASSERT_LE(expected.height, screen.height) << what;
  ASSERT_LE(expected.width, screen.width) << what;
  const int top = screen.height - expected.height;
  int wrong = 0;
  std::string first;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const uint32_t want = precision.Reduce(expected.At(x, y));
      const uint32_t got = precision.Reduce(screen.At(x, top + y));
      if (want != got && wrong++ == 0) {
        std::ostringstream s;
        s << "first at (" << x << ", " << y << " from the top): shown " << std::hex << got
          << ", peer " << want;
        first = s.str();
      }
    }
  EXPECT_EQ(wrong, 0) << what << ": " << wrong << " pixels differ, " << first;
}

}  // namespace picture_peers
