// PNG output through libpng: 8-bit RGB rows from the frame's RGBA pixels.
#include "host/png_writer.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {
namespace {

struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

struct File {
  FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePng(const std::string& path, const pc::video::Frame& frame, std::string& error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgba.size() < size_t(frame.width) * size_t(frame.height)) {
    error = path + ": no picture on the display to save";
    return false;
  }
  File file{std::fopen(path.c_str(), "wb")};
  if (!file.f) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  PngWrite w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (w.png) w.info = png_create_info_struct(w.png);
  if (!w.png || !w.info) {
    error = path + ": out of memory";
    return false;
  }
  std::vector<uint8_t> row(size_t(frame.width) * 3);
  // libpng reports failures by longjmp; nothing with a destructor lives between here and
  // the calls below except the objects above, which outlive the jump target.
  if (setjmp(png_jmpbuf(w.png))) {
    error = path + ": write failed";
    std::fclose(file.f);
    file.f = nullptr;
    std::remove(path.c_str());
    return false;
  }
  png_init_io(w.png, file.f);
  png_set_IHDR(w.png, w.info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // pHYs gives pixels per unit along each axis; a pixel `aspect` times taller than wide
  // means `aspect` times more pixels per unit across than down.
  double aspect = frame.pixel_aspect > 0 ? frame.pixel_aspect : 1.0;
  png_set_pHYs(w.png, w.info, png_uint_32(std::lround(aspect * 10000)), 10000,
               PNG_RESOLUTION_UNKNOWN);
  png_write_info(w.png, w.info);
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* src = frame.rgba.data() + size_t(y) * size_t(frame.width);
    for (int x = 0; x < frame.width; ++x) {
      row[size_t(x) * 3 + 0] = uint8_t(src[x]);
      row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(src[x] >> 16);
    }
    png_write_row(w.png, row.data());
  }
  png_write_end(w.png, nullptr);
  if (std::fflush(file.f) != 0 || std::ferror(file.f)) {
    error = path + ": write failed: " + std::strerror(errno);
    std::fclose(file.f);
    file.f = nullptr;
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace host
