// Whole runs of kestort for the video cases: a script packed into a library and run headless
// with the screen kept at the end (option e), its screenshot read back as RGB pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../host/process_support.h"

namespace video_test {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;          // top row first
  uint32_t At(int x, int y) const {  // 0xRRGGBB, y counted from the top
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

inline bool ReadPng(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Every pixel that is not black, as (x, y) with y = 0 the bottom row.
using Points = std::set<std::pair<int, int>>;
inline Points Lit(const Picture& p) {
  Points lit;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) != 0) lit.insert({x, p.height - 1 - y});
  return lit;
}

inline Points Rect(int x1, int y1, int x2, int y2) {
  Points r;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) r.insert({x, y});
  return r;
}

inline Points Union(Points a, const Points& b) {
  a.insert(b.begin(), b.end());
  return a;
}

struct VideoRun {
  int exit_code = 0;
  std::string err;
  std::string out;  // what the script sent to out.txt
  Picture screen;
};

class VideoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_video_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `script` as intro.txt in batch error mode with the screen kept at the end.
  VideoRun Run(const std::string& script, const std::vector<std::string>& host = {}) {
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << script;
    const host::test::ProcessResult made = host::test::RunProcess(
        {host::test::ToolPath("kltool").string(), "create", "show.kl", "intro.txt"}, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "screen.png");
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=30", "--screenshot=screen.png"};
    argv.insert(argv.end(), host.begin(), host.end());
    for (const char* w : {"show", "intro", "/s", "/d", "/e"}) argv.push_back(w);
    const host::test::ProcessResult run = host::test::RunProcess(argv, dir_);
    VideoRun result;
    result.exit_code = run.exit_code;
    result.err = run.err;
    if (fs::exists(dir_ / "out.txt")) result.out = host::test::ReadFile(dir_ / "out.txt");
    EXPECT_TRUE(ReadPng(dir_ / "screen.png", result.screen)) << run.err;
    return result;
  }

  fs::path dir_;
};

}  // namespace video_test
