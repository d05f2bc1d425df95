// A machine with the memory manager of one interpreter process: a DOS process whose block
// holds the data segment, the far arena above it (optionally cut down to a few paragraphs),
// the simple stores, and a file whose bytes mapped handles read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memory/basic_stores.h"
#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/file_functions.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/program_exit.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "startup/dos_calls.h"

namespace kesto::testing {

// File functions over bytes held by the test: file number 7 reads `bytes`.
class FakeFiles : public FileFunctions {
 public:
  static constexpr uint16_t kFile = 7;

  int32_t FileSeek(uint16_t file, int32_t offset, uint16_t origin) override {
    if (file != kFile || origin != 0 || offset < 0) return -1;
    position = static_cast<uint32_t>(offset);
    return offset;
  }
  uint16_t FileRead(uint16_t file, pc::FarPtr buffer, uint16_t count) override {
    if (file != kFile) return 0xFFFF;
    ++reads;
    uint32_t n = 0;
    for (; n < count && position < bytes.size(); ++n, ++position) {
      memory->Write8(buffer.Linear() + n, bytes[position]);
    }
    return static_cast<uint16_t>(n);
  }
  void FileAddUser(uint16_t file) override {
    if (file == kFile) ++users;
  }
  void FileDropUser(uint16_t file) override {
    if (file == kFile) --users;
  }

  pc::Memory* memory = nullptr;
  std::vector<uint8_t> bytes;
  uint32_t position = 0;
  int reads = 0;
  int users = 0;
};

class MemoryTest : public ::testing::Test, public ProgramExit {
 protected:
  MemoryTest() {
    machine.dos().SetConsoleSink([this](int, std::string_view text) { out += text; });
    files.memory = &machine.memory();
    file_store.SetFiles(&files);
    handles.SetStore(StoreId::kMem, &mem_store);
    handles.SetStore(StoreId::kNoDev, &fill_store);
    handles.SetStore(StoreId::kRODisk, &file_store);
    handles.SetStore(StoreId::kDisk, &disk_store);
    handles.SetStore(StoreId::kEms, &ems_store);
    handles.SetStore(StoreId::kXms, &xms_store);
  }

  void RestoreTextScreen() override { ++screen_restores; }
  [[noreturn]] void ExitProgram(int32_t code) override {
    if (code < 0) code = (-code) & 0x7FFF;
    handles.End();
    dos.Exit(static_cast<uint8_t>(code));
  }

  // Runs `body` inside a DOS process with a data segment of `near_bytes` and a far arena of
  // `arena_paragraphs` (0 = all the memory above the process's block). Gives the exit code.
  uint8_t RunProcess(const std::function<void()>& body, uint16_t arena_paragraphs = 0,
                     uint32_t near_bytes = 0x10000) {
    pc::dos::NativeProgram program{"C:\\KESTORT.EXE", 0x100, [&](uint16_t psp) {
                                     Setup(psp, arena_paragraphs, near_bytes);
                                     body();
                                     handles.End();
                                   }};
    return machine.dos().RunNativeProgram(program, "");
  }

  uint8_t Read8(pc::FarPtr p, uint32_t offset = 0) {
    return machine.memory().Read8(p.Linear() + offset);
  }
  std::vector<uint8_t> ReadBytes(pc::FarPtr p, uint32_t count) {
    std::vector<uint8_t> v(count);
    machine.memory().ReadBlock(p.Linear(), v);
    return v;
  }
  void WriteBytes(pc::FarPtr p, const std::vector<uint8_t>& v) {
    machine.memory().WriteBlock(p.Linear(), v);
  }

  pc::Machine machine;
  DosCalls dos{machine};
  DataSegment data{machine.memory()};
  FarArena arena{machine.memory()};
  HandleManager handles{machine, arena, data, dos, *this};
  NearHeap heap{machine, data, handles, *this};
  MemStore mem_store;
  FillStore fill_store{handles};
  FileStore file_store{handles};
  UnavailableStore disk_store{"Disk"}, ems_store{"EMS"}, xms_store{"XMS"};
  FakeFiles files;
  std::string out;
  int screen_restores = 0;

 private:
  pc::Regs Dos(uint8_t ah, uint16_t bx, uint16_t es = 0) {
    pc::Regs r;
    r.set_ah(ah);
    r.set_bx(bx);
    r.es = es;
    machine.Int(0x21, r);
    return r;
  }

  void Setup(uint16_t psp, uint16_t arena_paragraphs, uint32_t near_bytes) {
    const uint16_t segment = static_cast<uint16_t>(psp + 0x10);
    const uint16_t near_paragraphs = static_cast<uint16_t>((near_bytes + 15) / 16);
    data.Place(segment, near_bytes);
    dos.SetScratch(data.Far(data_layout::kCallBuffer), data_layout::kCallBufferSize);
    // the process keeps its PSP and the data segment; the rest is the far arena
    const uint16_t own = static_cast<uint16_t>(0x10 + near_paragraphs);
    ASSERT_FALSE(Dos(0x4A, own, psp).carry());
    if (arena_paragraphs != 0) {
      // fence the arena off: a pad the size of the arena, everything above it taken
      const uint16_t pad = Dos(0x48, arena_paragraphs).ax();
      const uint16_t rest = Dos(0x48, 0xFFFF).bx();
      ASSERT_FALSE(Dos(0x48, rest).carry());
      ASSERT_FALSE(Dos(0x49, 0, pad).carry());
    }
    arena.Place(static_cast<uint16_t>(psp + own), psp);
    heap.Reset();
    handles.Start(nullptr);
  }
};

}  // namespace kesto::testing
