// Drawing through the surface, measured as whole kestort runs: a script repeats one drawing
// over the whole screen, the same script without the drawing is the baseline, and the
// difference gives pixels per second. The peer is memset over the same number of bytes, in
// the same run: "memset_ratio" is how many times longer the drawing takes than the memset.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestort_script_run.h"

namespace {

double RunScript(const std::string& script) {
  return bench::RunKestortScript("surface", script);
}

double MemsetSeconds(size_t bytes) {
  std::vector<uint8_t> buffer(bytes, 1);  // touched, so the timing holds no page faults
  const auto start = std::chrono::steady_clock::now();
  std::memset(buffer.data(), 0x5A, bytes);
  benchmark::DoNotOptimize(buffer.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `draw` is repeated `rounds` times in mode `mode`; each round covers `pixels` pixels of
// `bytes_per_pixel` bytes.
void Measure(benchmark::State& state, const std::string& mode, const std::string& draw, int rounds,
             double pixels, double bytes_per_pixel) {
  const std::string head = "video " + mode + "\r\nmark " + std::to_string(rounds) + "\r\n";
  for (auto _ : state) {
    const double with = RunScript(head + draw + "loop\r\n");
    const double without = RunScript(head + "loop\r\n");
    const double seconds = std::max(with - without, 1e-9);
    const double total_pixels = pixels * rounds;
    const double memset = MemsetSeconds(static_cast<size_t>(total_pixels * bytes_per_pixel));
    state.SetIterationTime(seconds);
    state.counters["Mpixels_per_s"] = total_pixels / seconds / 1e6;
    state.counters["memset_ratio"] = seconds / memset;
  }
}

void BM_FillRect1024x768x8(benchmark::State& s) {
  Measure(s, "x", "rect 0 0 1023 767\r\n", 100, 1024.0 * 768, 1);
}
void BM_PlotPixelLines1024x768x8(benchmark::State& s) {
  // one pixel at a time: a line is a PlotPixel per point
  std::string draw;
  for (int y = 0; y < 768; y += 8)
    draw += "line 0 " + std::to_string(y) + " 1023 " + std::to_string(y) + "\r\n";
  Measure(s, "x", draw, 20, 1024.0 * 96, 1);
}
void BM_FillRect640x480x16Planar(benchmark::State& s) {
  Measure(s, "m", "rect 0 0 639 479\r\n", 200, 640.0 * 480, 0.5);
}
void BM_FillRect640x480HiColor(benchmark::State& s) {
  Measure(s, "s2", "rect 0 0 639 479\r\n", 100, 640.0 * 480, 2);
}
void BM_Boxes1024x768x8(benchmark::State& s) {
  Measure(s, "x", "box 0 0 1023 767 384\r\n", 20, 1024.0 * 768, 1);
}
void BM_Flood1024x768x8(benchmark::State& s) {
  // the first round turns the screen white, the later ones fill the white region again: each
  // reads and fills every pixel once
  Measure(s, "x", "flood 512 384\r\n", 4, 1024.0 * 768, 1);
}

BENCHMARK(BM_FillRect1024x768x8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotPixelLines1024x768x8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRect640x480x16Planar)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRect640x480HiColor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boxes1024x768x8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flood1024x768x8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
