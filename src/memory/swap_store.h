// What the three swap stores (XMS, EMS and the swap file) share: one area owned by the
// interpreter with a limit, the swap map that places handles in it, the save that writes a
// handle's resident chain into a new segment, the load and the release. Each store supplies
// its own init, set limit and shut down, and the copies between conventional memory and its
// area.
#pragma once

#include <cstdint>
#include <string_view>

#include "memory/handle_entry.h"
#include "memory/store.h"
#include "memory/swap_map.h"

namespace kesto {

class HandleManager;

class SwapStore : public Store {
 public:
  SwapStore(HandleManager& handles, StoreId id, std::string_view name)
      : handles_(handles), map_(handles), id_(id), name_(name) {}

  std::string_view name() const override { return name_; }
  // Places the handle's chain in a new segment and writes it there; false (the handle stays
  // resident and modified) when the store is closed, full, or the write failed.
  bool Save(uint16_t handle) override;
  void Load(uint16_t handle, pc::FarPtr destination, uint32_t count) override;
  // Frees the handle's segment (a missing one ends the program with the memory report).
  void Release(uint16_t handle) override;
  uint32_t limit() const override { return limit_; }
  uint32_t FreeFigure() const override { return map_.FreeFigure(); }

  StoreId id() const { return id_; }
  SwapMap& map() { return map_; }
  const SwapMap& map() const { return map_; }
  // Saves are refused from now on (the limit becomes 0); what the store holds stays there.
  void RefuseSaves() { limit_ = 0; }
  void set_limit(uint32_t bytes) { limit_ = bytes; }

  // Copies between conventional memory and the area. Writes give false when they failed.
  virtual bool WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) = 0;
  virtual void ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) = 0;
  // Bytes to reserve for a chain of `size` bytes (XMS moves whole words, so it rounds up).
  virtual uint32_t SegmentBytes(uint32_t size) const { return size; }

 protected:
  HandleManager& handles_;
  SwapMap map_;
  uint32_t limit_ = 0;

 private:
  StoreId id_;
  std::string_view name_;
};

// The far pointer `bytes` past `p`, normalised so its offset stays below 16.
pc::FarPtr FarAdvance(pc::FarPtr p, uint32_t bytes);

}  // namespace kesto
