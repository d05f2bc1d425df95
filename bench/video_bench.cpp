// Cost of turning display memory into an RGBA frame, for the largest common modes, against
// copying a frame of the same size (the least any renderer must spend to hand it over). The
// "copy_ratio" counter is the render time divided by the copy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace {

double CopySeconds(size_t pixels) {
  std::vector<uint32_t> from(pixels, 0x12345678), to(pixels);
  auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 50;
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(to.data(), from.data(), pixels * 4);
    benchmark::DoNotOptimize(to.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void RenderMode(benchmark::State& state, uint16_t vbe_mode) {
  pc::Machine machine;
  pc::Regs r;
  r.set_ax(0x4F02);
  r.set_bx(vbe_mode);
  machine.Int(0x10, r);
  auto vram = machine.video().vga().vram();
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t(i * 7 + (i >> 10));
  pc::video::Frame frame;
  machine.video().RenderFrame(frame);
  double copy = CopySeconds(frame.rgba.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    machine.video().RenderFrame(frame);
    benchmark::DoNotOptimize(frame.rgba.data());
  }
  double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                double(state.iterations());
  state.counters["width"] = frame.width;
  state.counters["height"] = frame.height;
  state.counters["ms_per_frame"] = each * 1000;
  state.counters["copy_ratio"] = each / copy;
}

void BM_Packed1024x768x8(benchmark::State& s) {
  RenderMode(s, 0x105);
}
void BM_Planar1024x768x4(benchmark::State& s) {
  RenderMode(s, 0x104);
}
void BM_HiColor1024x768x16(benchmark::State& s) {
  RenderMode(s, 0x117);
}
void BM_Text132x60(benchmark::State& s) {
  RenderMode(s, 0x10C);
}
BENCHMARK(BM_Packed1024x768x8);
BENCHMARK(BM_Planar1024x768x4);
BENCHMARK(BM_HiColor1024x768x16);
BENCHMARK(BM_Text132x60);

}  // namespace
