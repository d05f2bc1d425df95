// kltool toflc FRAMES.png... OUT.flc: the frames of an animation from PNG files of one size.
// Palette PNGs keep their colour numbers and palettes (each frame may bring its own); true
// colour and grey PNGs share one palette: their colours exactly when all frames together use
// at most 256, otherwise the nearest colours of a 6 x 7 x 6 colour cube.
#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "flc_writer.h"
#include "kltool_commands.h"

namespace kltool {
namespace {

struct PngFrame {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;  // indices, or red, green, blue per pixel; top line first
  std::array<uint8_t, 768> palette{};
};

std::optional<PngFrame> ReadPng(const std::filesystem::path& path, std::ostream& err) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    err << "kltool: cannot open " << path.string() << "\n";
    return std::nullopt;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    err << "kltool: no memory for " << path.string() << "\n";
    return std::nullopt;
  }
  PngFrame f;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    err << "kltool: " << path.string() << " is not a readable PNG file\n";
    return std::nullopt;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  f.width = png_get_image_width(png, info);
  f.height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  f.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (f.width == 0 || f.height == 0 || f.width > 4096 || f.height > 4096) {
    png_destroy_read_struct(&png, &info, nullptr);
    err << "kltool: " << path.string() << " is larger than 4096 x 4096\n";
    return std::nullopt;
  }
  if (f.indexed) {
    png_set_packing(png);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
      for (int i = 0; i < count && i < 256; ++i) {
        f.palette[i * 3] = entries[i].red;
        f.palette[i * 3 + 1] = entries[i].green;
        f.palette[i * 3 + 2] = entries[i].blue;
      }
    }
  } else {
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
  }
  png_read_update_info(png, info);
  const size_t stride = f.indexed ? f.width : f.width * 3u;
  if (png_get_rowbytes(png, info) != stride) {
    png_destroy_read_struct(&png, &info, nullptr);
    err << "kltool: " << path.string() << " has a pixel layout toflc cannot read\n";
    return std::nullopt;
  }
  f.pixels.assign(stride * f.height, 0);
  rows.resize(f.height);
  for (uint32_t y = 0; y < f.height; ++y) rows[y] = f.pixels.data() + y * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return f;
}

uint8_t CubeLevel(uint8_t v, int levels) {
  return static_cast<uint8_t>((v * (levels - 1) + 127) / 255);
}

}  // namespace

int ToFlc(const std::vector<std::filesystem::path>& pngs, const std::filesystem::path& out,
          std::ostream& err) {
  if (pngs.empty() || pngs.size() > 0xFFFF) {
    err << "kltool: toflc needs 1 to 65535 frames\n";
    return 1;
  }
  std::vector<PngFrame> read;
  for (const auto& path : pngs) {
    std::optional<PngFrame> f = ReadPng(path, err);
    if (!f) return 1;
    if (!read.empty() && (f->width != read[0].width || f->height != read[0].height)) {
      err << "kltool: " << path.string() << " is not the size of the first frame\n";
      return 1;
    }
    read.push_back(std::move(*f));
  }
  // one palette for the true-colour frames
  std::map<uint32_t, uint8_t> colours;
  bool cube = false;
  for (const PngFrame& f : read) {
    if (f.indexed) continue;
    for (size_t i = 0; i < f.pixels.size() && !cube; i += 3) {
      const uint32_t rgb = (uint32_t{f.pixels[i]} << 16) | (f.pixels[i + 1] << 8) | f.pixels[i + 2];
      if (colours.count(rgb) == 0) {
        if (colours.size() == 256)
          cube = true;
        else
          colours.emplace(rgb, static_cast<uint8_t>(colours.size()));
      }
    }
  }
  std::array<uint8_t, 768> shared{};
  if (cube) {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b) {
          const int i = (r * 7 + g) * 6 + b;
          shared[i * 3] = static_cast<uint8_t>(r * 255 / 5);
          shared[i * 3 + 1] = static_cast<uint8_t>(g * 255 / 6);
          shared[i * 3 + 2] = static_cast<uint8_t>(b * 255 / 5);
        }
  } else {
    for (const auto& [rgb, index] : colours) {
      shared[index * 3] = static_cast<uint8_t>(rgb >> 16);
      shared[index * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
      shared[index * 3 + 2] = static_cast<uint8_t>(rgb);
    }
  }
  std::vector<FlcFrame> frames;
  for (const PngFrame& f : read) {
    FlcFrame frame;
    if (f.indexed) {
      frame.pixels = f.pixels;
      frame.palette = f.palette;
    } else {
      frame.palette = shared;
      frame.pixels.resize(f.pixels.size() / 3);
      for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const uint8_t* p = &f.pixels[i * 3];
        frame.pixels[i] =
            cube ? static_cast<uint8_t>((CubeLevel(p[0], 6) * 7 + CubeLevel(p[1], 7)) * 6 +
                                        CubeLevel(p[2], 6))
                 : colours[(uint32_t{p[0]} << 16) | (p[1] << 8) | p[2]];
      }
    }
    frames.push_back(std::move(frame));
  }
  const std::vector<uint8_t> bytes = WriteFlc(static_cast<uint16_t>(read[0].width),
                                              static_cast<uint16_t>(read[0].height), frames, 70);
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    err << "kltool: cannot write " << out.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kltool
