// Making room in the far arena: EvictOne drops or saves the least recently used closed
// block, compaction slides closed blocks towards low memory, and the far allocations that
// retry after MakeRoom (with their fatal variants).
#include "memory/handle_manager.h"

#include <string>

#include "memory/program_exit.h"
#include "startup/dos_calls.h"

namespace kesto {

int HandleManager::EvictOne(bool swap_file_allowed) {
  for (uint16_t h = oldest_; h != 0;) {
    HandleEntry e = Entry(h);
    if (e.size() == 0 || e.has(kHandleOpen) || e.has(kHandleFixed) || !e.resident()) {
      h = e.newer();
      continue;
    }
    // the fastest store first
    if (!e.has(kHandleDiskOnly) && !store(StoreId::kXms).Save(h)) store(StoreId::kEms).Save(h);
    if (!Entry(h).has(kHandleModified)) {
      // never modified (its store loads it again) or a store just took it
      FreeResident(h);
      LruRemove(h);
      return 1;
    }
    if (swap_file_allowed) {
      Store& disk = store(StoreId::kDisk);
      if (disk.limit() == 0) disk.Init();
      disk.Save(h);
      if (!Entry(h).has(kHandleModified)) {
        FreeResident(h);
        LruRemove(h);
        return 1;
      }
    }
    h = Entry(h).newer();
  }
  return 0;
}

bool HandleManager::CompactionPass() {
  bool moved = false;
  for (uint16_t& page : pages_) {
    if (page == 0) continue;
    uint16_t segment = page;
    arena_.FarResize(segment, 0);
    moved = moved || segment != page;
    page = segment;
  }
  for (uint32_t h = 1; h <= count_; ++h) {
    HandleEntry e = Entry(static_cast<uint16_t>(h));
    if (e.size() == 0 || e.has(kHandleOpen) || e.has(kHandleForeign) || !e.resident()) continue;
    uint16_t segment = e.address().seg;
    arena_.FarResize(segment, 0);
    if (segment != e.address().seg) {
      e.set_address(pc::FarPtr{segment, 0});
      moved = true;
    }
  }
  return moved;
}

int HandleManager::MakeRoom() {
  if (EvictOne(true) != 0) return 1;
  int passes = 0;
  while (passes < 256 && CompactionPass()) ++passes;
  if (passes != 0) return passes;
  return EvictOne(false);
}

uint16_t HandleManager::FarAllocRetry(uint16_t paragraphs) {
  for (;;) {
    const uint16_t segment = arena_.FarAlloc(paragraphs);
    if (segment != 0 || MakeRoom() == 0) return segment;
  }
}

bool HandleManager::FarResizeRetry(uint16_t& segment, uint16_t paragraphs) {
  for (;;) {
    if (arena_.FarResize(segment, paragraphs)) return true;
    if (MakeRoom() == 0) return false;
  }
}

namespace {

uint16_t ParagraphsFor(uint32_t bytes) {
  return bytes >= 0xFFF1 ? uint16_t{4096} : static_cast<uint16_t>((bytes + 15) / 16);
}

}  // namespace

uint16_t HandleManager::FarAllocFatal(uint32_t bytes) {
  const uint16_t paragraphs = ParagraphsFor(bytes);
  const uint16_t segment = FarAllocRetry(paragraphs);
  if (segment != 0) return segment;
  exit_.RestoreTextScreen();
  dos_.Print("Far Memory allocation overflow, " + std::to_string(uint32_t{paragraphs} * 16) +
             " requested,  " + std::to_string(uint32_t{arena_.FarLargest()} * 16) +
             " free\r\n\r\n");
  exit_.ExitProgram(1);
  dos_.Exit(1);  // not reached: ExitProgram ends the process
}

void HandleManager::FarResizeFatal(uint16_t& segment, uint32_t bytes) {
  const uint16_t paragraphs = ParagraphsFor(bytes);
  if (FarResizeRetry(segment, paragraphs)) return;
  exit_.RestoreTextScreen();
  dos_.Print("Far Memory reallocation overflow,  " + std::to_string(uint32_t{paragraphs} * 16) +
             " requested,  " + std::to_string(uint32_t{arena_.FarLargest()} * 16) +
             " free\r\n\r\n");
  exit_.ExitProgram(1);
  dos_.Exit(1);  // not reached: ExitProgram ends the process
}

}  // namespace kesto
