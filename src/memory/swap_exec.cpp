// Emptying the XMS and EMS stores into the swap file before exec, and bringing them back.
#include "memory/swap_exec.h"

#include <algorithm>

#include "memory/handle_manager.h"
#include "memory/swap_store.h"

namespace kesto {
namespace {

constexpr uint32_t kBufferBytes = 0x8000;

}  // namespace

bool SwapStoresAroundExec::MoveToDisk(HandleManager& handles, SwapStore& from, SwapStore& disk) {
  if (!from.map().InUse()) return true;
  if (disk.limit() == 0) disk.Init();
  if (disk.limit() == 0) return false;
  const uint16_t buffer = handles.FarAllocRetry(kBufferBytes / 16);
  if (buffer == 0) return false;
  bool all = true;
  // the heads of chains hold the stored copies
  for (uint32_t h = 1; h <= handles.handle_count(); ++h) {
    HandleEntry e = handles.Entry(static_cast<uint16_t>(h));
    if (!e.has(kHandleInUse) || e.store() != from.id() || e.location() == kNoLocation) continue;
    const uint32_t size = handles.HandleChainSize(static_cast<uint16_t>(h));
    const uint32_t to = disk.map().Alloc(disk.SegmentBytes(size));
    if (to == SwapMap::kNone) {
      all = false;
      continue;
    }
    bool written = true;
    for (uint32_t done = 0; done < size && written;) {
      const uint32_t piece = std::min(size - done, kBufferBytes);
      from.ReadArea(e.location() + done, pc::FarPtr{buffer, 0}, piece);
      written = disk.WriteArea(to + done, pc::FarPtr{buffer, 0}, piece);
      done += piece;
    }
    if (!written) {
      disk.map().Release(to);
      all = false;
      continue;
    }
    // the chain's locations follow one another in the new segment, as a save leaves them
    from.Release(static_cast<uint16_t>(h));
    uint32_t at = to;
    uint16_t p = static_cast<uint16_t>(h);
    for (uint32_t steps = 0; p != 0 && steps <= handles.handle_count(); ++steps) {
      HandleEntry part = handles.Entry(p);
      part.set_location(at);
      at += part.size();
      p = part.attached();
    }
    handles.Entry(static_cast<uint16_t>(h)).set_store(disk.id());
  }
  handles.arena().FarFree(buffer);
  return all;
}

void SwapStoresAroundExec::Suspend(HandleManager& handles) {
  // a program that runs script text which runs a program: only the outermost counts
  if (depth_++ > 0) return;
  auto* disk = dynamic_cast<SwapStore*>(&handles.store(StoreId::kDisk));
  const StoreId ids[] = {StoreId::kXms, StoreId::kEms};
  for (size_t i = 0; i < kept_.size(); ++i) {
    auto* store = dynamic_cast<SwapStore*>(&handles.store(ids[i]));
    if (store == nullptr) continue;
    kept_[i] = Kept{false, true, store->limit()};
    // nothing new goes in while it empties
    store->RefuseSaves();
  }
  for (size_t i = 0; i < kept_.size(); ++i) {
    auto* store = dynamic_cast<SwapStore*>(&handles.store(ids[i]));
    if (store == nullptr || disk == nullptr) continue;
    if (MoveToDisk(handles, *store, *disk)) {
      store->ShutDown();
      kept_[i].shut_down = true;
    }
  }
}

void SwapStoresAroundExec::Resume(HandleManager& handles) {
  if (depth_ == 0 || --depth_ > 0) return;
  const StoreId ids[] = {StoreId::kXms, StoreId::kEms};
  for (size_t i = 0; i < kept_.size(); ++i) {
    auto* store = dynamic_cast<SwapStore*>(&handles.store(ids[i]));
    if (store == nullptr) continue;
    if (kept_[i].shut_down) {
      store->Init();
    } else if (kept_[i].closed) {
      store->set_limit(kept_[i].limit);
    }
    kept_[i] = Kept{};
  }
}

}  // namespace kesto
