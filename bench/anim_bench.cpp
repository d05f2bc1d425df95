// FLC playback speed, measured as whole kestort runs: a 640 x 480 animation written by kltool
// toflc (every pixel changes in every frame, so each delta frame is nearly a full frame) is
// played at speed 0 in mode S; the same script without putdff is the baseline, and the
// difference gives frames per second. The peer is memcpy of the same frame bytes in the same
// run: "memcpy_ratio" is how many times longer a frame takes than copying its bytes.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480, kFrames = 24, kRounds = 4;

fs::path BuildDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kesto_anim_bench_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

bool MakeAnimation() {
  const fs::path dir = WorkDir();
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>(i);
    palette[i * 3 + 1] = static_cast<uint8_t>(i * 3);
    palette[i * 3 + 2] = static_cast<uint8_t>(255 - i);
  }
  std::string names;
  for (int k = 0; k < kFrames; ++k) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[static_cast<size_t>(y) * kWidth + x] =
            static_cast<uint8_t>((x + y / 2 + 7 * k) & 255);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    const fs::path name = dir / ("f" + std::to_string(k) + ".png");
    if (!png_image_write_to_file(&image, name.c_str(), 0, pixels.data(), 0, palette.data()))
      return false;
    names += " '" + name.string() + "'";
  }
  const std::string make = "cd '" + dir.string() + "' && '" + (BuildDir() / "kltool").string() +
                           "' toflc" + names + " anim.flc > /dev/null";
  return std::system(make.c_str()) == 0;
}

double RunScript(const std::string& script) {
  const fs::path dir = WorkDir();
  std::ofstream(dir / "intro.txt", std::ios::binary) << script;
  const std::string make = "cd '" + dir.string() + "' && '" + (BuildDir() / "kltool").string() +
                           "' create show.kl intro.txt anim.flc > /dev/null";
  if (std::system(make.c_str()) != 0) return 0;
  const std::string run = "cd '" + dir.string() + "' && '" + (BuildDir() / "kestort").string() +
                          "' --headless show.kl /s /d /e > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(run.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MemcpySeconds(size_t bytes, int times) {
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FlcPlayback640x480(benchmark::State& state) {
  if (!MakeAnimation()) {
    state.SkipWithError("kltool toflc failed");
    return;
  }
  const std::string head =
      "video s\r\nset retrace off\r\ndload anim a\r\nmark " + std::to_string(kRounds) + "\r\n";
  for (auto _ : state) {
    const double with = RunScript(head + "putdff a\r\nloop\r\n");
    const double without = RunScript(head + "loop\r\n");
    const double seconds = std::max(with - without, 1e-9);
    const int frames = kFrames * kRounds;
    const double copy = MemcpySeconds(static_cast<size_t>(kWidth) * kHeight, frames);
    state.SetIterationTime(seconds);
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["memcpy_frames_per_s"] = frames / copy;
    state.counters["memcpy_ratio"] = seconds / copy;
  }
}
BENCHMARK(BM_FlcPlayback640x480)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
