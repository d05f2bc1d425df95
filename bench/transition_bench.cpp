// Transitions at speed 0 measured as whole kestort runs: a script repeats a full-screen
// dissolve, the same script with a plain full-screen putup of the same picture instead is the
// copy it is set against, and a script with neither is the baseline taken off both. The peer
// is memcpy of one frame of display bytes, in the same run. "copy_ratio" is how many times
// longer the dissolve takes than the putup; "memcpy_ratio" the same against memcpy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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
  return bench::RunKestortScript("transition", script);
}

double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);  // touched: no page faults in the timing
  constexpr int kRounds = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

// A picture of the whole screen in mode `mode` (`width` x `height`, `frame_bytes` of display
// memory), then `rounds` dissolves of it, or 20 times as many putups (a putup is quick).
void Measure(benchmark::State& state, const std::string& mode, int width, int height,
             size_t frame_bytes, int rounds) {
  const std::string mx = std::to_string(width - 1), my = std::to_string(height - 1);
  const std::string picture = "video " + mode + "\r\nset retrace off\r\ncolor 1\r\nrect 0 0 " + mx +
                              " " + my + "\r\ncolor 2\r\nline 0 0 " + mx + " " + my +
                              "\r\npgetbuf 1\r\n";
  const std::string head = picture + "mark " + std::to_string(rounds) + "\r\n";
  const std::string copies = picture + "mark " + std::to_string(rounds * 20) + "\r\n";
  for (auto _ : state) {
    const double base = RunScript(head + "loop\r\n");
    const double dissolve = std::max(RunScript(head + "pfade 20 p1 0\r\nloop\r\n") - base, 1e-9);
    const double copy_base = RunScript(copies + "loop\r\n");
    const double copy = std::max(RunScript(copies + "putup p1\r\nloop\r\n") - copy_base, 1e-9) / 20;
    const double memcpy_seconds = MemcpySeconds(frame_bytes);
    state.SetIterationTime(dissolve / rounds);
    state.counters["dissolve_ms"] = dissolve / rounds * 1000;
    state.counters["putup_ms"] = copy / rounds * 1000;
    state.counters["memcpy_ms"] = memcpy_seconds * 1000;
    state.counters["copy_ratio"] = dissolve / copy;
    state.counters["memcpy_ratio"] = dissolve / rounds / memcpy_seconds;
  }
}

void BM_Dissolve1024x768x256(benchmark::State& s) {
  Measure(s, "x", 1024, 768, 1024 * 768, 5);
}
void BM_Dissolve640x480x16(benchmark::State& s) {
  Measure(s, "m", 640, 480, 640 * 480 / 2, 5);
}

BENCHMARK(BM_Dissolve1024x768x256)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dissolve640x480x16)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
