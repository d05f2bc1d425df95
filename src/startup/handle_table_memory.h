// The file layer's and the library's table memory, kept in fixed handles of the memory
// manager.
#pragma once

#include "library/table_memory.h"

namespace kesto {

class HandleManager;

class HandleTableMemory : public TableMemory {
 public:
  explicit HandleTableMemory(HandleManager& handles) : handles_(handles) {}

  uint16_t AllocateFixed(uint32_t size_bytes) override;
  bool Resize(uint16_t handle, uint32_t size_bytes) override;
  void Free(uint16_t handle) override;
  pc::FarPtr Open(uint16_t handle) override;
  void Close(uint16_t handle, bool written) override;

 private:
  HandleManager& handles_;
};

}  // namespace kesto
