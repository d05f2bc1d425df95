// PNG files through libpng's simplified interface: the pixels of a PNG as RGB, or as indexes
// with its own palette when it has one; and RGB pixels written as a PNG.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kltool {

using Rgb = std::array<uint8_t, 3>;

struct PngPixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;      // width x height x 3, top row first
  std::vector<uint8_t> indexes;  // for a palette PNG: width x height, top row first
  std::vector<Rgb> palette;      // for a palette PNG: its colours
};

// False with `error` set when the file is not a PNG libpng can read.
bool ReadPng(const std::filesystem::path& path, PngPixels& out, std::string& error);

// Writes `rgb` (width x height x 3, top row first) as a PNG.
bool WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height,
              const std::vector<uint8_t>& rgb, std::string& error);

}  // namespace kltool
