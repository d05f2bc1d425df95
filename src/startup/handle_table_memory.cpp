// Fixed handles as table memory: never evicted, opened for one access at a time.
#include "startup/handle_table_memory.h"

#include "memory/handle_manager.h"

namespace kesto {

uint16_t HandleTableMemory::AllocateFixed(uint32_t size_bytes) {
  const uint16_t handle = handles_.HandleAllocSized(size_bytes);
  if (handle != 0) handles_.HandleSetFixed(handle);
  return handle;
}

bool HandleTableMemory::Resize(uint16_t handle, uint32_t size_bytes) {
  return handles_.HandleResize(handle, size_bytes) == 0;
}

void HandleTableMemory::Free(uint16_t handle) {
  handles_.HandleFreeHeld(handle);
}

pc::FarPtr HandleTableMemory::Open(uint16_t handle) {
  return handles_.HandleOpen(handle);
}

void HandleTableMemory::Close(uint16_t handle, bool written) {
  if (written) handles_.HandleTouch(handle);
  handles_.HandleClose(handle);
}

}  // namespace kesto
