// The store interface: where a handle's data is loaded from and saved to. Six operations in
// the order of a store descriptor (init, set limit, save, load, release, shut down), plus the
// name and the free figure the memory line shows.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"

namespace kesto {

class Store {
 public:
  virtual ~Store() = default;

  virtual std::string_view name() const = 0;
  // Prepares the store (opens the swap area, detects the memory).
  virtual void Init() = 0;
  // The most the store may hold, in bytes (the RODisk store reads it as a file number to
  // which it adds a user).
  virtual void SetLimit(uint32_t bytes) = 0;
  // Writes the handle's resident chain to the store. On success the store has become the
  // handle's store, the chain's locations are set, the modified flag is clear and the
  // resident block is freed (HandleManager::FinishSave does all that).
  virtual bool Save(uint16_t handle) = 0;
  // Copies `count` bytes of the handle's stored data to `destination`.
  virtual void Load(uint16_t handle, pc::FarPtr destination, uint32_t count) = 0;
  // Forgets the handle's stored copy.
  virtual void Release(uint16_t handle) = 0;
  // Gives back everything the store holds.
  virtual void ShutDown() = 0;

  // Bytes the store may hand out; 0 = not available (every save is refused).
  virtual uint32_t limit() const { return 0; }
  // Bytes free at the end of the store's area (the memory line's X+E figure).
  virtual uint32_t FreeFigure() const { return 0; }
  // True when each entry of a chain holds a stored copy of its own (a region of a file), so
  // each must be released; false when the chain's head holds one copy for the whole chain.
  virtual bool per_entry_copies() const { return false; }
};

}  // namespace kesto
