// The swap map: how a swap store's area is shared out among evicted handles. An array of
// 32-bit boundaries, kept in a fixed memory handle, cuts the area [0, end) into segments;
// bit 31 of a boundary marks the segment that starts there as used. The last boundary is the
// area's end and always carries the bit. A handle's data (its whole attached chain) takes one
// segment; the segment's start is the handle's location.
#pragma once

#include <cstdint>
#include <vector>

namespace kesto {

class HandleManager;

class SwapMap {
 public:
  static constexpr uint32_t kUsed = 0x80000000;
  static constexpr uint32_t kNone = 0xFFFFFFFF;  // no segment
  static constexpr uint16_t kInitialCapacity = 512;
  static constexpr uint16_t kGrowth = 512;     // entries added or dropped at a time
  static constexpr uint16_t kGrowMargin = 64;  // room kept for allocations nested in a growth
  static constexpr uint32_t kSlack = 128;      // a free segment this much longer is split

  explicit SwapMap(HandleManager& handles) : handles_(handles) {}

  // A new map over [0, limit): one free segment. False when no handle could be had.
  bool New(uint32_t limit);
  // Frees the map's handle and clears the counters.
  void Drop();
  bool exists() const { return handle_ != 0; }

  // The start of a segment of `size` bytes, or kNone when none fits or there is no map. An
  // allocation may grow the map, which may evict into this same store: such a nested
  // allocation never grows the map itself.
  uint32_t Alloc(uint32_t size);
  // Frees the segment of `handle` at `location`, which must hold `chain_size` bytes (up to
  // kSlack more). A missing map or segment, or a size that does not match, ends the program
  // with the memory manager's report naming the handle.
  void Free(uint16_t handle, uint32_t location, uint32_t chain_size);
  // Frees the segment starting at `location` without the checks (a save that failed before
  // the handle took the segment); false when there is no such used segment.
  bool Release(uint32_t location);
  // Bytes of the last segment when it is free, else 0; 0 without a map.
  uint32_t FreeFigure() const;
  // Moves the end of the area to `limit`. The area never shrinks below the last segment in
  // use; when that segment is the last one, a larger end adds a free segment behind it.
  void SetEnd(uint32_t limit);
  // The end the area would get from SetEnd(limit).
  uint32_t EndFor(uint32_t limit) const;
  // The end of the area (0 without a map) and whether any segment is in use.
  uint32_t end() const;
  bool InUse() const;

  // --- inspection ------------------------------------------------------------------------
  std::vector<uint32_t> Boundaries() const;
  uint16_t handle() const { return handle_; }
  uint16_t boundaries() const { return boundaries_; }
  uint16_t capacity() const { return capacity_; }
  uint16_t search_start() const { return search_start_; }
  uint16_t nesting() const { return nesting_; }

 private:
  // The map's bytes, reached through its handle (opened by Open, read while resident).
  uint32_t Open();
  void Close(bool touched);
  uint32_t At(uint16_t index) const;
  uint32_t Read(uint32_t base, uint16_t index) const;
  void Write(uint32_t base, uint16_t index, uint32_t value);
  void Insert(uint32_t base, uint16_t index, uint32_t value);
  void Remove(uint32_t base, uint16_t index);
  // Resizes the handle to the capacity; gives the map's new base.
  uint32_t Resize();

  HandleManager& handles_;
  uint16_t handle_ = 0;
  uint16_t boundaries_ = 0;
  uint16_t capacity_ = 0;
  uint16_t search_start_ = 0;
  uint16_t nesting_ = 0;
};

}  // namespace kesto
