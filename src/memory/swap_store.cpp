// The save, load and release the three swap stores share.
#include "memory/swap_store.h"

#include <algorithm>
#include <vector>

#include "memory/handle_manager.h"
#include "pc/debug_log.h"
#include "pc/machine.h"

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
  // The copy holds the rows in memory order, but the open turns the rows of an entry stored
  // bottom-up around after every load: turn them first, so they come out right.
  const int16_t row_length = handles_.Entry(handle).row_length();
  if (row_length >= 0) return;
  pc::Memory& memory = handles_.machine().memory();
  const uint32_t row_bytes = static_cast<uint32_t>(-int32_t{row_length});
  const uint32_t rows = count / row_bytes;
  std::vector<uint8_t> data(size_t{rows} * row_bytes);
  memory.ReadBlock(destination.Linear(), data);
  for (uint32_t i = 0; i < rows / 2; ++i) {
    std::swap_ranges(data.begin() + i * row_bytes, data.begin() + (i + 1) * row_bytes,
                     data.begin() + (rows - 1 - i) * row_bytes);
  }
  memory.WriteBlock(destination.Linear(), data);
}

void SwapStore::Release(uint16_t handle) {
  map_.Free(handle, handles_.Entry(handle).location(), handles_.HandleChainSize(handle));
}

}  // namespace kesto
