// The save, load and release the three swap stores share.
#include "memory/swap_store.h"

#include "memory/handle_manager.h"
#include "pc/debug_log.h"

namespace kesto {

pc::FarPtr FarAdvance(pc::FarPtr p, uint32_t bytes) {
  const uint32_t linear = p.Linear() + bytes;
  return pc::FarPtr{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
}

bool SwapStore::Save(uint16_t handle) {
  if (limit_ == 0) return false;
  const uint32_t size = handles_.HandleChainSize(handle);
  const uint32_t location = map_.Alloc(SegmentBytes(size));
  if (location == SwapMap::kNone) return false;
  // Growing the map may have made room by evicting, and that may have been this handle.
  if (!handles_.Entry(handle).resident()) {
    map_.Release(location);
    return !handles_.Entry(handle).has(kHandleModified);
  }
  handles_.ReleaseStoredCopy(handle);
  HandleEntry head = handles_.Entry(handle);
  head.set_store(id_);
  head.set_location(location);
  if (!WriteArea(location, handles_.Entry(handle).address(), size)) {
    pc::DebugLog("memory", "%.*s store: writing handle %u at %u failed; it stays in memory",
                 static_cast<int>(name().size()), name().data(), handle, location);
    handles_.ReleaseStoredCopy(handle);  // frees the segment again
    return false;
  }
  handles_.FinishSave(handle, id_, location);
  return true;
}

void SwapStore::Load(uint16_t handle, pc::FarPtr destination, uint32_t count) {
  ReadArea(handles_.Entry(handle).location(), destination, count);
}

void SwapStore::Release(uint16_t handle) {
  map_.Free(handle, handles_.Entry(handle).location(), handles_.HandleChainSize(handle));
}

}  // namespace kesto
