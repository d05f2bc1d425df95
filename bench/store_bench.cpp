// Handles written out to a swap store and read back, per store: inside an interpreter-like DOS
// process whose far arena holds a few blocks, each open of a round robin over many modified
// handles evicts the oldest (written to the store) and loads its own (read from the store).
// Items are round trips (one handle out and back); bytes are the handle data that made it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arena_process.h"
#include "memory/basic_stores.h"
#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "memory/program_exit.h"
#include "memory/store_disk.h"
#include "memory/store_ems.h"
#include "memory/store_xms.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "startup/dos_calls.h"

namespace {

using namespace kesto;

// The swap file straight on DOS, in a folder of the host's temporary directory.
class DosSwapFile : public SwapFileAccess {
 public:
  DosSwapFile(pc::Machine& machine, DosCalls& dos, DataSegment& data)
      : machine_(machine), dos_(dos), data_(data) {}

  std::optional<std::string> Environment(std::string_view) override { return std::nullopt; }
  TimeOfDay Now() override {
    const DosCalls::Time t = dos_.TimeOfDay();
    return TimeOfDay{t.hours, t.minutes, t.seconds, t.hundredths};
  }
  bool Exists(std::string_view) override { return false; }
  Created Create(std::string_view name) override {
    const DosResult made = dos_.Create(name);
    if (!made.ok()) return {};
    dos_.Close(made.value);
    const DosResult open = dos_.Open(name, 2);
    return open.ok() ? Created{open.value, std::string(name)} : Created{};
  }
  bool Seek(uint16_t file, uint32_t offset) override {
    return dos_.Seek(file, static_cast<int32_t>(offset), 0) == offset;
  }
  uint16_t Write(uint16_t file, pc::FarPtr from, uint16_t count) override {
    return Transfer(0x40, file, from, count);
  }
  uint16_t Read(uint16_t file, pc::FarPtr to, uint16_t count) override {
    return Transfer(0x3F, file, to, count);
  }
  void Close(uint16_t file) override { dos_.Close(file); }
  void Delete(std::string_view name) override { dos_.Delete(name); }
  uint64_t FreeBytes() override { return dos_.FreeBytes(0).value_or(0); }

 private:
  uint16_t Transfer(uint8_t function, uint16_t file, pc::FarPtr at, uint16_t count) {
    pc::Regs r;
    r.set_ah(function);
    r.set_bx(file);
    r.set_cx(count);
    r.ds = at.seg;
    r.set_dx(at.off);
    machine_.Int(0x21, r);
    return r.carry() ? uint16_t{0xFFFF} : r.ax();
  }

  pc::Machine& machine_;
  DosCalls& dos_;
  DataSegment& data_;
};

enum class Use { kXms, kEms, kDisk };

class Bench : public ProgramExit {
 public:
  explicit Bench(Use use) {
    folder_ = std::filesystem::temp_directory_path() /
              ("kesto_store_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    machine_.dos().MapDrive('C', folder_);
    disk_.SetAccess(&swap_file_);
    handles_.SetStore(StoreId::kMem, &mem_);
    handles_.SetStore(StoreId::kNoDev, &fill_);
    handles_.SetStore(StoreId::kRODisk, &file_store_);
    handles_.SetStore(StoreId::kDisk, &disk_);
    handles_.SetStore(StoreId::kEms, use == Use::kEms ? static_cast<Store*>(&ems_) : &no_ems_);
    handles_.SetStore(StoreId::kXms, use == Use::kXms ? static_cast<Store*>(&xms_) : &no_xms_);
  }
  ~Bench() override { std::filesystem::remove_all(folder_); }
  void RestoreTextScreen() override {}
  [[noreturn]] void ExitProgram(int32_t code) override {
    dos_.Exit(static_cast<uint8_t>(code < 0 ? -code : code));
  }

  void Run(uint16_t arena_paragraphs, const std::function<void(HandleManager&)>& body) {
    RunInArenaProcess(machine_, dos_, data_, arena_, handles_, arena_paragraphs, body);
  }

 private:
  std::filesystem::path folder_;
  pc::Machine machine_;
  DosCalls dos_{machine_};
  DataSegment data_{machine_.memory()};
  FarArena arena_{machine_.memory()};
  HandleManager handles_{machine_, arena_, data_, dos_, *this};
  MemStore mem_;
  FillStore fill_{handles_};
  FileStore file_store_{handles_};
  XmsStore xms_{handles_, data_};
  EmsStore ems_{handles_, data_};
  DiskStore disk_{handles_};
  UnavailableStore no_ems_{"EMS"}, no_xms_{"XMS"};
  DosSwapFile swap_file_{machine_, dos_, data_};
};

constexpr uint16_t kArenaParagraphs = 0x2000;  // 128 KB
constexpr uint16_t kHandles = 64;

// Round robin over modified handles of state.range(0) bytes: each open makes room by writing
// the oldest out, then reads its own back; each is touched again so it must be written again.
void RoundTrips(benchmark::State& state, Use use) {
  const auto size = static_cast<uint32_t>(state.range(0));
  Bench bench(use);
  bench.Run(kArenaParagraphs, [&](HandleManager& handles) {
    std::vector<uint16_t> h(kHandles);
    for (uint16_t& handle : h) {
      handle = handles.HandleAllocSized(size);
      handles.HandleOpen(handle);
      handles.HandleTouchClose(handle);
    }
    size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(handles.HandleOpen(h[i]));
      handles.HandleTouchClose(h[i]);
      i = (i + 1) % kHandles;
    }
    if (handles.Entry(h[i]).resident()) state.SkipWithError("the handles did not leave memory");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  });
}

void BM_RoundTripXms(benchmark::State& state) {
  RoundTrips(state, Use::kXms);
}
void BM_RoundTripEms(benchmark::State& state) {
  RoundTrips(state, Use::kEms);
}
void BM_RoundTripDisk(benchmark::State& state) {
  RoundTrips(state, Use::kDisk);
}

BENCHMARK(BM_RoundTripXms)->Arg(4096)->Arg(16384)->Arg(60000);
BENCHMARK(BM_RoundTripEms)->Arg(4096)->Arg(16384)->Arg(60000);
BENCHMARK(BM_RoundTripDisk)->Arg(4096)->Arg(16384)->Arg(60000);

}  // namespace
