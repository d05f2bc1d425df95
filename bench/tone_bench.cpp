// The speaker's tone loop in virtual time: native code switching the speaker and timing each
// 16-count unit by bit 3 of channel 2's count, with interrupts off and a poll every 1,024
// units, as note does, for one virtual second of a
// 373 Hz tone. The "x_real_time" counter is virtual seconds per host second (the goal: a
// 10-second tune in well under a second, so well above 10); "memcpy_ratio" is the loop's host
// time for that second over the time memcpy takes to move one second of 16-bit samples at
// 44.1 kHz, the least a sound of that length costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"

namespace {

void WaitUnit(pc::Machine& machine, pc::PortBus& ports, uint32_t units) {
  // as note does: the host takes the speaker's record at a poll now and then
  if (units % 1024 == 0) machine.Poll();
  for (int reads = 0; (ports.In8(0x42) & 8) && reads < 4096; ++reads) {
  }
  for (int reads = 0; !(ports.In8(0x42) & 8) && reads < 4096; ++reads) {
  }
}

void BM_ToneLoopOneSecond(benchmark::State& state) {
  constexpr uint32_t kUnits = 1193182 / 16;  // one second
  constexpr int kOn = 100, kOff = 100;       // 74,574 / 200 = 373 Hz
  double virtual_seconds = 0, host_seconds = 0;
  for (auto _ : state) {
    pc::Machine machine;
    machine.SetInterruptFlag(false);
    pc::PortBus& ports = machine.ports();
    ports.Out8(0x61, 0x01);
    ports.Out8(0x43, 0x94);
    ports.Out8(0x42, 0x00);
    const uint64_t start = machine.clock().now();
    const auto host_start = std::chrono::steady_clock::now();
    uint32_t units = kUnits;
    while (units != 0) {
      ports.Out8(0x61, 0x03);
      for (int i = 0; i < kOn && units != 0; ++i, --units) WaitUnit(machine, ports, units);
      ports.Out8(0x61, 0x01);
      for (int i = 0; i < kOff && units != 0; ++i, --units) WaitUnit(machine, ports, units);
    }
    host_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
    virtual_seconds += pc::Clock::ToSeconds(machine.clock().now() - start);
  }
  state.counters["x_real_time"] = virtual_seconds / host_seconds;
  // the peer: memcpy of one second of 44.1 kHz 16-bit samples, timed the same way
  std::vector<char> from(44100 * 2, 1), to(from.size());
  const auto copy_start = std::chrono::steady_clock::now();
  constexpr int kCopies = 1000;
  for (int i = 0; i < kCopies; ++i) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  const double copy_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - copy_start).count() /
      kCopies;
  state.counters["memcpy_ratio"] = (host_seconds / static_cast<double>(state.iterations())) /
                                   (copy_seconds > 0 ? copy_seconds : 1e-12);
}

}  // namespace

BENCHMARK(BM_ToneLoopOneSecond)->Unit(benchmark::kMillisecond);
