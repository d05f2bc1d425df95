// Reading and writing PNG files with png_image.
#include "png_pixels.h"

#include <png.h>

namespace kltool {
namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

}  // namespace

bool ReadPng(const std::filesystem::path& path, PngPixels& out, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return false;
  }
  if (image.width > 0xFFFF || image.height > 0xFFFF ||
      uint64_t{image.width} * image.height > kMaxPixels) {
    png_image_free(&image);
    error = "larger than a picture can be (65535 pixels a side, 16 M pixels)";
    return false;
  }
  out.width = image.width;
  out.height = image.height;
  const bool indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  if (indexed) {
    // a palette PNG keeps its palette: the indexes are read as they are stored
    image.format = PNG_FORMAT_RGB_COLORMAP;
    out.indexes.assign(PNG_IMAGE_SIZE(image), 0);
    std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.indexes.data(), 0, colormap.data())) {
      error = image.message;
      png_image_free(&image);
      return false;
    }
    out.palette.resize(image.colormap_entries);
    for (size_t i = 0; i < out.palette.size(); ++i)
      out.palette[i] = {colormap[3 * i], colormap[3 * i + 1], colormap[3 * i + 2]};
    out.rgb.resize(out.indexes.size() * 3);
    for (size_t i = 0; i < out.indexes.size(); ++i) {
      const uint8_t index = out.indexes[i];
      const Rgb c = index < out.palette.size() ? out.palette[index] : Rgb{0, 0, 0};
      std::copy(c.begin(), c.end(), out.rgb.begin() + 3 * i);
    }
    return true;
  }
  image.format = PNG_FORMAT_RGB;
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height,
              const std::vector<uint8_t>& rgb, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

}  // namespace kltool
