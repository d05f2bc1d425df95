// Memory handles: the handle table in pages of far blocks, groups and attached chains, the
// LRU list of resident data, the stores data is loaded from and saved to, and MakeRoom, which
// evicts or compacts when the far arena runs out. Failed checks and allocations nothing can
// rescue end the program with the memory manager's report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "memory/far_arena.h"
#include "memory/handle_entry.h"
#include "memory/store.h"
#include "pc/far_ptr.h"

namespace pc {
class Machine;
}

namespace kesto {

class DataSegment;
class DosCalls;
class ProgramExit;

class HandleManager {
 public:
  static constexpr int kPageEntries = 256;
  static constexpr int kMaxPages = 64;
  static constexpr uint16_t kMaxHandle = kPageEntries * kMaxPages - 1;

  HandleManager(pc::Machine& machine, FarArena& arena, DataSegment& data, DosCalls& dos,
                ProgramExit& exit);

  // --- stores ------------------------------------------------------------------------------
  void SetStore(StoreId id, Store* store) { stores_[static_cast<int>(id)] = store; }
  Store& store(StoreId id) { return *stores_[static_cast<int>(id)]; }
  // Start: brings the stores up (NoDev, Mem, RODisk, EMS, XMS), lets `start_files` set up the
  // file layer, and brings the swap file up at once when neither EMS nor XMS came up.
  void Start(const std::function<void()>& start_files);
  // End: forgets every stored copy, shuts the stores down (NoDev, Mem, RODisk, Disk, EMS, XMS)
  // and frees every handle. Runs once per Start.
  void End();
  bool stores_down() const { return stores_down_; }

  // --- handle operations -------------------------------------------------------------------
  // A group of `count` new handles; with `attach_to` != 0 (and count 0) the group is attached
  // to the end of that handle's chain. 0 when the table is full.
  uint16_t HandleAlloc(uint16_t count, uint16_t attach_to);
  uint16_t HandleAttach(uint16_t handle) { return HandleAlloc(0, handle); }
  uint16_t HandleAllocSized(uint32_t size);
  uint16_t HandleAllocSplit(uint32_t total, uint32_t piece, int16_t row_length);
  uint16_t HandleAllocForeign(pc::FarPtr address, uint32_t size);
  // 0 on success, 1 on failure (a foreign handle).
  int HandleResize(uint16_t handle, uint32_t size);
  // Frees the group and its chains; gives the new handle count.
  uint16_t HandleFree(uint16_t group);
  // `variable` is the near address of a word holding a handle: zeroes it and frees the handle.
  void HandleFreeVar(uint16_t variable);
  void HandleFreeHeld(uint16_t& held);
  pc::FarPtr HandleOpen(uint16_t handle);
  void HandleClose(uint16_t handle);
  void HandleTouch(uint16_t handle);
  void HandleTouchClose(uint16_t handle) {
    HandleTouch(handle);
    HandleClose(handle);
  }
  void HandleFill(uint16_t group, uint16_t value);
  // Maps each entry of the group onto the file at consecutive offsets; gives the stored size
  // of the last entry mapped.
  uint32_t HandleMap(uint16_t group, uint16_t file, uint32_t offset);
  // Maps one entry (a member of a group or of an attached chain) onto the file at `offset`;
  // gives its stored size. Mapping a resident entry leaves its data in place as the copy of
  // the file's.
  uint32_t HandleMapEntry(uint16_t handle, uint16_t file, uint32_t offset);
  void HandleSetFixed(uint16_t group) { SetGroupFlag(group, kHandleFixed); }
  void HandleSetDiskOnly(uint16_t group) { SetGroupFlag(group, kHandleDiskOnly); }
  uint32_t HandleChainSize(uint16_t handle);
  int HandleIsOpen(uint16_t handle);

  // Called after any failed far allocation: nonzero when the caller should try again.
  int MakeRoom();
  int EvictOne(bool swap_file_allowed);

  // --- far memory with MakeRoom ------------------------------------------------------------
  // FarAlloc retried after MakeRoom until it succeeds or MakeRoom gives up; 0 on failure.
  uint16_t FarAllocRetry(uint16_t paragraphs);
  // The same for FarResize. `segment` follows the block between attempts, so it must be the
  // block's only record, and the block must not be one of a handle (compaction moves those).
  bool FarResizeRetry(uint16_t& segment, uint16_t paragraphs);
  // A block of `bytes` (at least 0xFFF1 bytes asks for 64 KB); failure ends the program with
  // the far overflow report.
  uint16_t FarAllocFatal(uint32_t bytes);
  void FarResizeFatal(uint16_t& segment, uint32_t bytes);

  // --- for stores and tests ----------------------------------------------------------------
  HandleEntry Entry(uint16_t handle) const;
  uint16_t handle_count() const { return count_; }
  uint16_t next_free_hint() const { return hint_; }
  uint16_t lru_newest() const { return newest_; }
  uint16_t lru_oldest() const { return oldest_; }
  bool InLru(uint16_t handle) const;
  uint16_t page_segment(int page) const { return pages_[page]; }
  // Forgets the handle's stored copy: the store releases it, and every entry of the chain
  // becomes a memory-only entry with no location.
  void ReleaseStoredCopy(uint16_t handle);
  // Completes a store's save of `handle` at `location`: the store becomes the handle's, the
  // chain's locations follow one another, the handle is no longer modified and its resident
  // block is freed.
  void FinishSave(uint16_t handle, StoreId id, uint32_t location);
  FarArena& arena() { return arena_; }
  DosCalls& dos() { return dos_; }
  pc::Machine& machine() { return machine_; }

  // The fatal memory manager report: `value` is a handle number or a byte count.
  enum class Unit { kHandle, kBytes };
  [[noreturn]] void Fatal(std::string_view message, uint32_t value, Unit unit);

 private:
  bool Valid(uint16_t handle) const { return handle >= 1 && handle <= count_; }
  void CheckInUse(uint16_t handle, std::string_view invalid, std::string_view unused);
  bool GrowTable(uint16_t new_count);
  void ShrinkTable();
  uint16_t PageBytes(int page, uint16_t count) const;
  void LruRemove(uint16_t handle);
  void LruMakeNewest(uint16_t handle);
  void LoadChain(uint16_t handle, uint32_t destination);
  void FreeResident(uint16_t handle);
  bool CompactionPass();
  void SetGroupFlag(uint16_t group, uint8_t flag);
  // Makes the handle resident and modified when its data sits in a swap store, freeing the
  // copy (before its chain changes size).
  void TakeBackSwapCopy(uint16_t handle);
  uint16_t GroupEnd(uint16_t group);

  pc::Machine& machine_;
  FarArena& arena_;
  DataSegment& data_;
  DosCalls& dos_;
  ProgramExit& exit_;
  std::array<Store*, kStoreCount> stores_{};
  std::array<uint16_t, kMaxPages> pages_{};  // page segments, 0 = absent
  uint16_t count_ = 0;
  uint16_t hint_ = 1;
  uint16_t newest_ = 0;
  uint16_t oldest_ = 0;
  bool stores_down_ = true;
  // fatal report state
  int report_stage_ = 0;
  std::string report_message_;
  uint32_t report_value_ = 0;
  Unit report_unit_ = Unit::kHandle;
};

}  // namespace kesto
