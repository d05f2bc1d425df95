// HandleOpen/HandleClose cycles per second, inside an interpreter-like DOS process: with all
// data resident (the baseline), and under eviction pressure where every open must drop the
// least recently used block and load its own data again (from the fill store, or from a
// file through the file functions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "arena_process.h"
#include "memory/basic_stores.h"
#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/file_functions.h"
#include "memory/handle_manager.h"
#include "memory/program_exit.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "startup/dos_calls.h"

namespace {

using namespace kesto;

// A file of `bytes` as file number 7.
class MemoryFile : public FileFunctions {
 public:
  explicit MemoryFile(pc::Memory& memory) : memory_(memory), bytes_(1 << 20) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i * 13);
  }
  int32_t FileSeek(uint16_t, int32_t offset, uint16_t) override {
    position_ = static_cast<uint32_t>(offset);
    return offset;
  }
  uint16_t FileRead(uint16_t, pc::FarPtr buffer, uint16_t count) override {
    memory_.WriteBlock(buffer.Linear(), std::span(bytes_.data() + position_, count));
    position_ += count;
    return count;
  }
  void FileAddUser(uint16_t) override {}
  void FileDropUser(uint16_t) override {}

 private:
  pc::Memory& memory_;
  std::vector<uint8_t> bytes_;
  uint32_t position_ = 0;
};

class Bench : public ProgramExit {
 public:
  Bench() {
    file_store_.SetFiles(&file_);
    handles_.SetStore(StoreId::kMem, &mem_);
    handles_.SetStore(StoreId::kNoDev, &fill_);
    handles_.SetStore(StoreId::kRODisk, &file_store_);
    handles_.SetStore(StoreId::kDisk, &disk_);
    handles_.SetStore(StoreId::kEms, &ems_);
    handles_.SetStore(StoreId::kXms, &xms_);
  }
  void RestoreTextScreen() override {}
  [[noreturn]] void ExitProgram(int32_t code) override {
    dos_.Exit(static_cast<uint8_t>(code < 0 ? -code : code));
  }

  // Runs `body` in a process whose far arena has `arena_paragraphs`.
  void Run(uint16_t arena_paragraphs, const std::function<void(HandleManager&)>& body) {
    RunInArenaProcess(machine_, dos_, data_, arena_, handles_, arena_paragraphs, body);
  }

 private:
  pc::Machine machine_;
  DosCalls dos_{machine_};
  DataSegment data_{machine_.memory()};
  FarArena arena_{machine_.memory()};
  HandleManager handles_{machine_, arena_, data_, dos_, *this};
  MemStore mem_;
  FillStore fill_{handles_};
  FileStore file_store_{handles_};
  UnavailableStore disk_{"Disk"}, ems_{"EMS"}, xms_{"XMS"};
  MemoryFile file_{machine_.memory()};
};

constexpr uint32_t kBlockBytes = 4096;
constexpr uint16_t kArenaParagraphs = 0x2000;  // 128 KB: room for about 30 blocks

// Opens and closes `count` handles round robin; with more handles than the arena holds,
// every open evicts the oldest closed block.
void OpenCloseCycles(benchmark::State& state, bool mapped) {
  const auto count = static_cast<uint16_t>(state.range(0));
  Bench bench;
  bench.Run(kArenaParagraphs, [&](HandleManager& handles) {
    std::vector<uint16_t> h(count);
    for (uint16_t i = 0; i < count; ++i) {
      h[i] = handles.HandleAllocSized(kBlockBytes);
      if (mapped) handles.HandleMap(h[i], 7, uint32_t{i} * kBlockBytes);
    }
    size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(handles.HandleOpen(h[i]));
      handles.HandleClose(h[i]);
      i = (i + 1) % count;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  });
}

void BM_OpenCloseFill(benchmark::State& state) {
  OpenCloseCycles(state, false);
}
void BM_OpenCloseMapped(benchmark::State& state) {
  OpenCloseCycles(state, true);
}

// 16 blocks stay resident (the baseline); 64 blocks force an eviction on every open.
BENCHMARK(BM_OpenCloseFill)->Arg(16)->Arg(64);
BENCHMARK(BM_OpenCloseMapped)->Arg(16)->Arg(64);

}  // namespace
