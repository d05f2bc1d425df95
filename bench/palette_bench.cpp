// A full palette fade in mode X (1024x768, 256 colours): spread from the shown colour table to
// black and back, run on a program in this process. The peers are memset and memcpy over the
// bytes the fade sends to the colour table, in the same run: "memset_ratio" and
// "memcpy_ratio" are how many times longer the fade takes. Every write of the fade waits for
// a vertical retrace of the virtual display, so the figure is mostly the cost of polling the
// status port until the retrace comes (in virtual time that is a jump of the clock).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/image_record.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/palette_commands.h"
#include "video/video.h"

namespace {

using kesto::Program;

// A picture buffer holding an image whose palette is the 256 triples given.
void MakeBuffer(Program& program, const std::string& name, const std::vector<uint8_t>& table) {
  kesto::NearHeap& heap = program.heap();
  kesto::DataSegment& data = program.data();
  const uint16_t image = heap.NearAllocZero(kesto::kKindImage, 1);
  const uint16_t palette = heap.NearAlloc(kesto::kKindPalette256, 1);
  data.WriteBlock(palette, table);
  kesto::ImageRecordView(data, image).set_palette(palette);
  const uint16_t list = heap.NearAllocZero(kesto::kKindImageList, 8);
  data.Write16(list, image);
  program.expr().variables().SetGlobal(name, list);
}

// spread 0 NAME: from the shown table to the buffer's.
void Spread(Program& program, const std::string& name) {
  kesto::NearHeap& heap = program.heap();
  const uint16_t list = heap.NearAllocZero(kesto::kKindOwnedList, kesto::WordList::kSlots);
  kesto::WordList words(program.data(), list);
  kesto::Values& values = program.expr().values();
  words.Set(0, values.MakeText("spread"));
  words.Set(1, values.MakeText(name));
  kesto::CommandSpread(program, words);
  heap.NearFree(list);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PaletteFade1024x768x8(benchmark::State& state) {
  pc::Machine machine;
  Program program(machine, kesto::BuildSettings{});
  program.data().Place(0x2000, 0x10000);
  program.heap().Reset();
  program.video().StartUp(false, false);
  program.video().modes().SetMode(kesto::MakeModeName('X'));
  // the default table has every level up to 63, so each fade takes 64 steps of 256 entries
  program.video().palette().LoadDefaultDac();
  std::vector<uint8_t> shown(768);
  program.video().palette().ReadDac(shown.data(), 0, 256);
  MakeBuffer(program, "shown", shown);
  MakeBuffer(program, "black", std::vector<uint8_t>(768, 0));
  constexpr size_t kBytes = 64 * 255 * 3;  // per fade: entries 1 to 255 (entry 0 is black)
  std::vector<uint8_t> from(kBytes, 0x5A), to(kBytes);
  double fade_seconds = 0, memset_seconds = 0, memcpy_seconds = 0;
  int64_t fades = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Spread(program, "black");
    Spread(program, "shown");
    fade_seconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
      std::memset(to.data(), i, kBytes);
      benchmark::DoNotOptimize(to.data());
    }
    memset_seconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
      std::memcpy(to.data(), from.data(), kBytes);
      benchmark::DoNotOptimize(to.data());
    }
    memcpy_seconds += Seconds(start);
    fades += 2;
  }
  state.counters["ms_per_fade"] = fade_seconds / static_cast<double>(fades) * 1000;
  state.counters["MB_per_s"] = static_cast<double>(kBytes * fades) / fade_seconds / 1e6;
  state.counters["memset_ratio"] = fade_seconds / memset_seconds;
  state.counters["memcpy_ratio"] = fade_seconds / memcpy_seconds;
}
BENCHMARK(BM_PaletteFade1024x768x8)->Unit(benchmark::kMillisecond);

}  // namespace
