// The memory the file layer and the library keep their tables in: fixed handles of the
// memory manager (never evicted), reached by opening them for the length of one access.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace kesto {

class TableMemory {
 public:
  virtual ~TableMemory() = default;
  // A new fixed handle of `size_bytes`, 0 when there is no memory for it.
  virtual uint16_t AllocateFixed(uint32_t size_bytes) = 0;
  virtual bool Resize(uint16_t handle, uint32_t size_bytes) = 0;
  virtual void Free(uint16_t handle) = 0;
  // The resident address of the data, valid until Close.
  virtual pc::FarPtr Open(uint16_t handle) = 0;
  // `written`: the caller changed the data.
  virtual void Close(uint16_t handle, bool written) = 0;
};

}  // namespace kesto
