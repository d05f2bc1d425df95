// The swap map's allocator: first fit from a search start with splitting above the slack,
// freeing with merges on both sides, growth and shrinking of the map's handle, and moving the
// end of the area.
#include "memory/swap_map.h"

#include <algorithm>

#include "memory/handle_manager.h"
#include "pc/machine.h"

namespace kesto {
namespace {

// Manages a sorted array of boundaries in emulated memory, where neighbouring entries delimit a
// segment. Operations that change entries open the map's handle, work through the linear base this
// gives and close it again; the plain queries read through At. Alloc marks or splits a segment,
// Free and Release unmark and merge, and SetEnd moves or appends the last entry. Growing the array
// can re-enter Alloc, so a base taken before a Resize must not be used after it.
constexpr uint32_t kMask = ~SwapMap::kUsed;
// The largest capacity the 16-bit counters hold, in whole growth steps.
constexpr uint32_t kMaxCapacity = 0xFFFFu / SwapMap::kGrowth * SwapMap::kGrowth;

}  // namespace

// --- the map's bytes ------------------------------------------------------------------------

uint32_t SwapMap::Open() {
  return handles_.HandleOpen(handle_).Linear();
}

void SwapMap::Close(bool touched) {
  if (touched) handles_.HandleTouch(handle_);
  handles_.HandleClose(handle_);
}

uint32_t SwapMap::At(uint16_t index) const {
  // the map is fixed, so it stays resident between operations
  return Read(handles_.Entry(handle_).address().Linear(), index);
}

uint32_t SwapMap::Read(uint32_t base, uint16_t index) const {
  return handles_.machine().memory().Read32(base + uint32_t{index} * 4);
}

void SwapMap::Write(uint32_t base, uint16_t index, uint32_t value) {
  handles_.machine().memory().Write32(base + uint32_t{index} * 4, value);
}

// Shifts from the top down so that no entry is overwritten before it is copied. The caller must
// ensure that boundaries_ is below capacity_; an index equal to boundaries_ appends.
void SwapMap::Insert(uint32_t base, uint16_t index, uint32_t value) {
  for (uint16_t k = boundaries_; k > index; --k) Write(base, k, Read(base, k - 1));
  Write(base, index, value);
  ++boundaries_;
}

void SwapMap::Remove(uint32_t base, uint16_t index) {
  for (uint16_t k = index; k + 1 < boundaries_; ++k) Write(base, k, Read(base, k + 1));
  --boundaries_;
}

// Takes the byte size from capacity_, which must therefore be updated first, and leaves the handle
// open.
uint32_t SwapMap::Resize() {
  handles_.HandleResize(handle_, uint32_t{capacity_} * 4);
  return Open();
}

// --- making and dropping --------------------------------------------------------------------

bool SwapMap::New(uint32_t limit) {
  Drop();
  const uint16_t h = handles_.HandleAllocSized(uint32_t{kInitialCapacity} * 4);
  if (h == 0) return false;
  handles_.HandleSetFixed(h);
  handle_ = h;
  capacity_ = kInitialCapacity;
  boundaries_ = 2;
  const uint32_t base = Open();
  Write(base, 0, 0);
  // The mark on the end is a sentinel: merging tests the entry after a segment and must never
  // remove this one.
  Write(base, 1, (limit & kMask) | kUsed);
  Close(true);
  return true;
}

void SwapMap::Drop() {
  const uint16_t h = handle_;
  // Cleared before the handle is freed, so the object already reads as having no map during
  // HandleFree.
  handle_ = boundaries_ = capacity_ = search_start_ = nesting_ = 0;
  if (h != 0) handles_.HandleFree(h);
}

// --- allocation -----------------------------------------------------------------------------

uint32_t SwapMap::Alloc(uint32_t size) {
  if (handle_ == 0) return kNone;
  ++nesting_;
  // Lowers the count on every way out of the function; a depth of 1 is the outermost call.
  struct Unnest {
    uint16_t& nesting;
    ~Unnest() { --nesting; }
  } unnest{nesting_};

  uint32_t base = Open();
  for (uint16_t k = search_start_; k + 1 < boundaries_;) {
    const uint32_t boundary = Read(base, k);
    const uint32_t length = (Read(base, k + 1) & kMask) - (boundary & kMask);
    if ((boundary & kUsed) || length < size) {
      ++k;
      continue;
    }
    // With a free segment from 0 to 1000, a request for 300 splits it, as 1000 exceeds 428: 0
    // becomes used and 300 starts the free rest. A segment of 400 would be handed out whole.
    if (length > size + kSlack) {
      // split: the rest after the taken part stays a free segment of its own
      if (capacity_ - boundaries_ <= kGrowMargin) {
        // A capacity of 512 grows once 448 boundaries exist. A nested call, or a map at its
        // largest, goes on with the entries that remain.
        if (nesting_ == 1 && uint32_t{capacity_} + kGrowth <= kMaxCapacity) {
          capacity_ = static_cast<uint16_t>(capacity_ + kGrowth);
          base = Resize();
          k = search_start_;  // the scan starts again
          continue;
        }
        if (boundaries_ == capacity_) break;
      }
      Insert(base, static_cast<uint16_t>(k + 1), boundary + size);
    }
    Write(base, k, boundary | kUsed);
    // The end's mark keeps the search start from moving onto the last entry.
    if (!(Read(base, k + 1) & kUsed)) search_start_ = static_cast<uint16_t>(k + 1);
    Close(true);
    return boundary;
  }
  Close(false);
  return kNone;
}

void SwapMap::Free(uint16_t handle, uint32_t location, uint32_t chain_size) {
  if (handle_ == 0) {
    handles_.Fatal("Attempt to free a swapblock with no swapmap", handle,
                   HandleManager::Unit::kHandle);
  }
  const uint32_t base = Open();
  // binary search of the inner boundaries for the segment's start
  uint16_t low = 0, high = static_cast<uint16_t>(boundaries_ - 1);
  // Entries ascend once the mark is masked off, so this finds the first one at or above the
  // location. If every inner entry is lower, low stops at the end entry, which the next test
  // rejects.
  while (low < high) {
    const uint16_t mid = static_cast<uint16_t>((low + high) / 2);
    if ((Read(base, mid) & kMask) < location) {
      low = static_cast<uint16_t>(mid + 1);
    } else {
      high = mid;
    }
  }
  const uint16_t k = low;
  // Comparing with the mark included also rejects a segment that is already free.
  if (k + 1 >= boundaries_ || Read(base, k) != (location | kUsed)) {
    handles_.HandleClose(handle_);
    handles_.Fatal("Attempt to free a missing swapblock", handle, HandleManager::Unit::kHandle);
  }
  Write(base, k, location);
  const uint32_t length = (Read(base, k + 1) & kMask) - location;
  // For a chain of 300 bytes, lengths from 300 to 428 pass. The 64-bit sum cannot wrap.
  if (length < chain_size || length > uint64_t{chain_size} + kSlack) {
    handles_.HandleClose(handle_);
    handles_.Fatal("Swapblock size does not match handle size in SwapFree", handle,
                   HandleManager::Unit::kHandle);
  }
  uint16_t index = k;
  // With 0 free, 300 used, 500 free and the end at 1000, freeing 300 removes entry 300, steps
  // index back to 0 and then removes 500, leaving one free segment of 1000 bytes.
  if (index > 0 && !(Read(base, index - 1) & kUsed)) {
    Remove(base, index);  // joins the free segment before
    --index;
  }
  if (!(Read(base, index + 1) & kUsed)) Remove(base, static_cast<uint16_t>(index + 1));
  search_start_ = std::min(search_start_, index);
  Close(true);
  // A capacity of 1024 shrinks once 511 boundaries remain, which still fit in 512. It never drops
  // below 512, since at that size the spare room cannot exceed one step.
  if (capacity_ - boundaries_ > kGrowth) {
    capacity_ = static_cast<uint16_t>(capacity_ - kGrowth);
    Resize();
    Close(false);
  }
}

// Scans linearly and merges as Free does, but reports a missing segment to the caller and leaves
// the capacity alone.
bool SwapMap::Release(uint32_t location) {
  if (handle_ == 0) return false;
  const uint32_t base = Open();
  for (uint16_t k = 0; k + 1 < boundaries_; ++k) {
    if (Read(base, k) != (location | kUsed)) continue;
    Write(base, k, location);
    uint16_t index = k;
    if (index > 0 && !(Read(base, index - 1) & kUsed)) Remove(base, index--);
    if (!(Read(base, index + 1) & kUsed)) Remove(base, static_cast<uint16_t>(index + 1));
    search_start_ = std::min(search_start_, index);
    Close(true);
    return true;
  }
  Close(false);
  return false;
}

// --- the area's end and figures -------------------------------------------------------------

uint32_t SwapMap::FreeFigure() const {
  if (handle_ == 0 || boundaries_ < 2) return 0;
  const uint32_t last = At(static_cast<uint16_t>(boundaries_ - 2));
  if (last & kUsed) return 0;
  return (At(static_cast<uint16_t>(boundaries_ - 1)) & kMask) - last;
}

uint32_t SwapMap::end() const {
  if (handle_ == 0) return 0;
  return At(static_cast<uint16_t>(boundaries_ - 1)) & kMask;
}

// The end entry is left out, since its mark is set even when nothing is in use.
bool SwapMap::InUse() const {
  for (uint16_t k = 0; handle_ != 0 && k + 1 < boundaries_; ++k) {
    if (At(k) & kUsed) return true;
  }
  return false;
}

uint32_t SwapMap::EndFor(uint32_t limit) const {
  if (handle_ == 0) return limit;
  const uint32_t last = At(static_cast<uint16_t>(boundaries_ - 2));
  // A free last segment keeps at least one byte, so boundaries stay strictly ascending: if it
  // starts at 300, a limit of 200 gives 301.
  const uint32_t floor = (last & kUsed) ? end() : (last & kMask) + 1;
  return std::max(limit & kMask, floor);
}

void SwapMap::SetEnd(uint32_t limit) {
  if (handle_ == 0) return;
  const uint32_t new_end = EndFor(limit);
  const uint32_t old_end = end();
  if (new_end == old_end) return;
  const bool last_used = At(static_cast<uint16_t>(boundaries_ - 2)) & kUsed;
  uint32_t base = Open();
  if (last_used) {
    // the used segment keeps its length; the new room is a free segment after it
    if (boundaries_ == capacity_) {
      if (uint32_t{capacity_} + kGrowth > kMaxCapacity) return Close(false);
      capacity_ = static_cast<uint16_t>(capacity_ + kGrowth);
      ++nesting_;  // an eviction the growth causes may allocate here, but not grow the map
      base = Resize();
      --nesting_;
    }
    // With 0 used and the end at 1000, a new end of 2000 turns 1000 into an unmarked start and
    // appends 2000 with the mark.
    Write(base, static_cast<uint16_t>(boundaries_ - 1), old_end);
    Insert(base, boundaries_, new_end | kUsed);
  } else {
    Write(base, static_cast<uint16_t>(boundaries_ - 1), new_end | kUsed);
  }
  Close(true);
}

std::vector<uint32_t> SwapMap::Boundaries() const {
  std::vector<uint32_t> out;
  for (uint16_t k = 0; handle_ != 0 && k < boundaries_; ++k) out.push_back(At(k));
  return out;
}

}  // namespace kesto
