// The virtual CPU: instructions per second of a CPU-bound loop run as emulated code on the
// machine, against the same code on a bare Unicorn instance in the same run (the
// "unicorn_ratio" counter); and waits that poll the time, in virtual seconds per host second
// (the "x_real_time" counter).
#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace {

constexpr uint16_t kCodeSeg = 0x2000;
constexpr uint32_t kOuter = 64;
// Three instructions per inner pass, 65,535 passes per outer one, three more per outer.
constexpr double kLoopInstructions = kOuter * (65535.0 * 3 + 3) + 1;

// mov dx,64; outer: mov cx,0FFFFh; inner: add ax,cx; xor bx,ax; loop inner; dec dx;
// jnz outer; retf
const std::vector<uint8_t> kBusyLoop = {0xBA, kOuter, 0x00, 0xB9, 0xFF, 0xFF, 0x01, 0xC8,
                                        0x31, 0xC3,   0xE2, 0xFA, 0x4A, 0x75, 0xF4, 0xCB};
constexpr uint16_t kBusyLoopEnd = 15;  // the retf

double RawUnicornSeconds() {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return -1;
  uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
  const uint32_t base = uint32_t{kCodeSeg} << 4;
  uc_mem_write(uc, base, kBusyLoop.data(), kBusyLoop.size());
  uint32_t cs = kCodeSeg;
  uc_reg_write(uc, UC_X86_REG_CS, &cs);
  const auto start = std::chrono::steady_clock::now();
  uc_emu_start(uc, base, base + kBusyLoopEnd, 0, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  uc_close(uc);
  return elapsed.count();
}

void BM_CpuBoundLoop(benchmark::State& state) {
  pc::Machine machine;
  machine.memory().WriteBlock(pc::FarPtr{kCodeSeg, 0}.Linear(), kBusyLoop);
  double seconds = 0;
  for (auto _ : state) {
    pc::Regs regs;
    const auto start = std::chrono::steady_clock::now();
    const pc::RunResult result = machine.CallFar(pc::FarPtr{kCodeSeg, 0}, {}, regs);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok()) state.SkipWithError(result.message.c_str());
  }
  const double rate = kLoopInstructions * static_cast<double>(state.iterations()) / seconds;
  state.counters["instructions_per_s"] = rate;
  const double raw = RawUnicornSeconds();
  if (raw > 0) {
    state.counters["unicorn_per_s"] = kLoopInstructions / raw;
    state.counters["unicorn_ratio"] = rate * raw / kLoopInstructions;
  }
}

// The polling loops wait 18 ticks (about one virtual second) for the tick count.
// mov ah,0; int 1Ah; mov bx,dx; again: mov ah,0; int 1Ah; mov ax,dx; sub ax,bx; cmp ax,18;
// jb again; retf
const std::vector<uint8_t> kTimeServicePoll = {0xB4, 0x00, 0xCD, 0x1A, 0x89, 0xD3, 0xB4,
                                               0x00, 0xCD, 0x1A, 0x89, 0xD0, 0x29, 0xD8,
                                               0x3D, 0x12, 0x00, 0x72, 0xF3, 0xCB};
// mov ax,40h; mov es,ax; mov bx,[es:6Ch]; again: mov ax,[es:6Ch]; sub ax,bx; cmp ax,18;
// jb again; retf
const std::vector<uint8_t> kTickWordPoll = {0xB8, 0x40, 0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x1E,
                                            0x6C, 0x00, 0x26, 0xA1, 0x6C, 0x00, 0x29, 0xD8,
                                            0x3D, 0x12, 0x00, 0x72, 0xF5, 0xCB};
// The same reading timer channel 0 (latch, low, high) in the loop.
const std::vector<uint8_t> kCounterPoll = {
    0xB8, 0x40, 0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x1E, 0x6C, 0x00, 0xB0, 0x00, 0xE6, 0x43, 0xE4,
    0x40, 0xE4, 0x40, 0x26, 0xA1, 0x6C, 0x00, 0x29, 0xD8, 0x3D, 0x12, 0x00, 0x72, 0xED, 0xCB};

void RunPoll(benchmark::State& state, const std::vector<uint8_t>& code) {
  double host_seconds = 0;
  double virtual_seconds = 0;
  for (auto _ : state) {
    pc::Machine machine;
    machine.memory().WriteBlock(pc::FarPtr{kCodeSeg, 0}.Linear(), code);
    pc::Regs regs;
    const uint64_t ticks = machine.clock().now();
    const auto start = std::chrono::steady_clock::now();
    const pc::RunResult result = machine.CallFar(pc::FarPtr{kCodeSeg, 0}, {}, regs);
    host_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    virtual_seconds += pc::Clock::ToSeconds(machine.clock().now() - ticks);
    if (!result.ok()) state.SkipWithError(result.message.c_str());
  }
  state.counters["x_real_time"] = virtual_seconds / host_seconds;
}

void BM_PollTimeService(benchmark::State& state) {
  RunPoll(state, kTimeServicePoll);
}
void BM_PollTickWord(benchmark::State& state) {
  RunPoll(state, kTickWordPoll);
}
void BM_PollTimerCounter(benchmark::State& state) {
  RunPoll(state, kCounterPoll);
}

}  // namespace

BENCHMARK(BM_CpuBoundLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollTimeService)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollTickWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollTimerCounter)->Unit(benchmark::kMillisecond);
