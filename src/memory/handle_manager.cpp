// The handle table and the handle operations: allocation in groups and attached chains,
// opening (loading a chain from its stores, unpacking, reversing bottom-up rows), closing,
// touching, filling, mapping onto files, resizing and freeing, and the LRU list.
#include "memory/handle_manager.h"

#include <algorithm>
#include <vector>

#include "memory/data_segment.h"
#include "memory/packing.h"
#include "pc/machine.h"

namespace kesto {
namespace {

// Splits a linear address so the offset is at most 15. For example 0x12345 becomes 1234:0005,
// which leaves a load that starts there nearly the whole 64 KB before the offset would wrap.
pc::FarPtr Normalized(uint32_t linear) {
  return pc::FarPtr{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
}

}  // namespace

HandleManager::HandleManager(pc::Machine& machine, FarArena& arena, DataSegment& data,
                             DosCalls& dos, ProgramExit& exit)
    : machine_(machine), arena_(arena), data_(data), dos_(dos), exit_(exit) {}

// The high byte of the handle picks the page and the low byte the slot, so 0x0203 is slot 3 of
// page 2. The entry is tied to the page's present address, and MakeRoom may move pages. Fetch
// entries again after anything that can allocate or resize far memory.
HandleEntry HandleManager::Entry(uint16_t handle) const {
  const uint32_t page = pages_[(handle >> 8) & (kMaxPages - 1)];
  return HandleEntry(machine_.memory(), (page << 4) + (handle & 0xFFu) * handle_field::kEntrySize);
}

// Fatal does not return, so the entry is read only for a handle inside the table.
void HandleManager::CheckInUse(uint16_t handle, std::string_view invalid, std::string_view unused) {
  if (!Valid(handle)) Fatal(invalid, handle, Unit::kHandle);
  if (!Entry(handle).has(kHandleInUse)) Fatal(unused, handle, Unit::kHandle);
}

// --- the table ------------------------------------------------------------------------------

uint16_t HandleManager::PageBytes(int page, uint16_t count) const {
  // Pages below the one holding the last handle are full. That last page needs one slot more than
  // the low byte because slots count from 0: with 300 handles, page 0 has 256 entries and page 1
  // has 44 + 1 = 45, for handles 256 to 300.
  const int used = page < (count >> 8) ? kPageEntries : (count & 0xFF) + 1;
  return static_cast<uint16_t>(used * handle_field::kEntrySize);
}

// Leaves count_ alone and does not clear the new slots. The caller raises the count afterwards and
// zeroes the entries, so a compaction during the growth walks only entries that are already set
// up.
bool HandleManager::GrowTable(uint16_t new_count) {
  // Begins with the page of the present last handle, since that page may be only partly filled and
  // has to grow before further pages are added.
  const int first = count_ == 0 ? 0 : count_ >> 8;
  for (int page = first; page <= (new_count >> 8); ++page) {
    const uint16_t bytes = PageBytes(page, new_count);
    const uint16_t paragraphs = static_cast<uint16_t>((bytes + 15) / 16);
    if (pages_[page] != 0) {
      // the table entry itself follows the page, so compaction in between sees where it is
      if (!FarResizeRetry(pages_[page], paragraphs)) {
        Fatal("Not enough memory to increase size of handle list", bytes, Unit::kBytes);
      }
    } else {
      const uint16_t segment = FarAllocRetry(paragraphs);
      if (segment == 0) Fatal("No memory to allocate handle list", bytes, Unit::kBytes);
      pages_[page] = segment;
    }
  }
  return true;
}

// Cuts off only the unused entries at the end. Holes lower down stay, because handles are table
// positions and cannot be renumbered. Page 0 is kept even when the count drops to 0.
void HandleManager::ShrinkTable() {
  uint16_t count = count_;
  while (count > 0 && !Entry(count).has(kHandleInUse)) --count;
  if (count == count_) return;
  count_ = count;
  for (int page = (count >> 8) + 1; page < kMaxPages; ++page) {
    if (pages_[page] != 0) arena_.FarFree(pages_[page]);
    pages_[page] = 0;
  }
  const int last = count >> 8;
  const uint16_t bytes = PageBytes(last, count);
  uint16_t segment = pages_[last];
  const bool ok = arena_.FarResize(segment, static_cast<uint16_t>((bytes + 15) / 16));
  // FarResize can change the segment, so it is written back before the result is looked at.
  pages_[last] = segment;
  if (!ok) Fatal("Cannot downsize handle list", bytes, Unit::kBytes);
}

// --- allocation -----------------------------------------------------------------------------

uint16_t HandleManager::GroupEnd(uint16_t group) {
  // Each member except the last carries the continue flag: with it set on 5 and 6 but not on 7,
  // the group 5 ends at 7. The table's end also stops the walk.
  uint16_t h = group;
  while (h < count_ && Entry(h).has(kHandleGroupContinues)) ++h;
  return h;
}

// When attaching, the passed count is replaced by the size of the group at the end of the chain,
// so that each old member gets exactly one new partner. Returns 0 for an empty request, an invalid
// handle in the chain or a table that would pass kMaxHandle.
uint16_t HandleManager::HandleAlloc(uint16_t count, uint16_t attach_to) {
  uint16_t last_group = 0;
  if (attach_to != 0) {
    if (!Valid(attach_to)) return 0;
    last_group = attach_to;
    for (int steps = 0; Entry(last_group).attached() != 0 && steps < count_; ++steps) {
      last_group = Entry(last_group).attached();
      if (!Valid(last_group)) return 0;
    }
    count = static_cast<uint16_t>(GroupEnd(last_group) - last_group + 1);
  }
  if (count == 0) return 0;

  // a run of unused entries from the hint
  uint16_t start = 0, run = 0, first_unused = 0;
  // hint_ keeps the rule that no unused entry lies below it, so the scan may start there. With 3
  // free, 4 used and 5 and 6 free, a request for two restarts its run at 4 and settles on 5, while
  // first_unused stays 3 for the next hint.
  for (uint32_t h = hint_; h <= count_ && run < count; ++h) {
    if (Entry(static_cast<uint16_t>(h)).has(kHandleInUse)) {
      run = 0;
      continue;
    }
    if (first_unused == 0) first_unused = static_cast<uint16_t>(h);
    if (run++ == 0) start = static_cast<uint16_t>(h);
  }
  if (run < count) {
    // the run goes on past the table's end: grow the table to hold it
    if (run == 0) start = static_cast<uint16_t>(count_ + 1);
    // A free run touching the table's end is reused: with 10 handles, 9 and 10 free and four
    // wanted, start is 9 and end is 12, so the table grows by two.
    const uint32_t end = uint32_t{start} + count - 1;
    if (end > kMaxHandle) return 0;
    GrowTable(static_cast<uint16_t>(end));
    count_ = static_cast<uint16_t>(end);
    hint_ = first_unused != 0 ? first_unused : static_cast<uint16_t>(count_ + 1);
  } else {
    // This may be the entry about to be taken. That is harmless, since the hint is only a lower
    // bound and the next scan steps over used entries.
    hint_ = first_unused;
  }

  for (uint16_t k = 0; k < count; ++k) {
    HandleEntry e = Entry(static_cast<uint16_t>(start + k));
    e.Zero();
    e.set_flags(k + 1 < count ? kHandleInUse | kHandleGroupContinues : kHandleInUse);
    e.set_store(StoreId::kNoDev);
    e.set_location(kNoLocation);
  }
  if (attach_to != 0) {
    // Swap copies must come back before the links below are made, because they were saved at the
    // chain's old length.
    for (uint16_t h = attach_to; h <= GroupEnd(attach_to); ++h) TakeBackSwapCopy(h);
    // Links member by member: if the last group is 5 and 6 and the new one 9 and 10, then 5 leads
    // to 9 and 6 to 10, each with its partner's size.
    for (uint16_t k = 0; k < count; ++k) {
      HandleEntry old_member = Entry(static_cast<uint16_t>(last_group + k));
      old_member.set_attached(static_cast<uint16_t>(start + k));
      Entry(static_cast<uint16_t>(start + k)).set_size(old_member.size());
    }
    // a resident chain grows to hold the new part
    for (uint16_t h = attach_to; h <= GroupEnd(attach_to); ++h) HandleResize(h, 0);
  }
  return start;
}

uint16_t HandleManager::HandleAllocSized(uint32_t size) {
  const uint16_t h = HandleAlloc(1, 0);
  if (h != 0) Entry(h).set_size(size);
  return h;
}

uint16_t HandleManager::HandleAllocSplit(uint32_t total, uint32_t piece, int16_t row_length) {
  if (piece == 0 || total == 0) return 0;
  // Rounds up, and the last entry takes the remainder: a total of 1000 in pieces of 300 gives four
  // handles, three of 300 and one of 100.
  const uint32_t count = (total + piece - 1) / piece;
  if (count > kMaxHandle) return 0;
  const uint16_t first = HandleAlloc(static_cast<uint16_t>(count), 0);
  if (first == 0) return 0;
  for (uint32_t k = 0; k < count; ++k) {
    HandleEntry e = Entry(static_cast<uint16_t>(first + k));
    e.set_size(k + 1 < count ? piece : total - piece * (count - 1));
    e.set_row_length(row_length);
  }
  return first;
}

uint16_t HandleManager::HandleAllocForeign(pc::FarPtr address, uint32_t size) {
  const uint16_t h = HandleAlloc(1, 0);
  if (h == 0) return 0;
  HandleEntry e = Entry(h);
  e.set_address(address);
  e.set_size(size);
  // Foreign keeps FreeResident from handing the caller's memory to the arena and makes
  // HandleResize refuse the handle. Fixed keeps it out of the LRU list, and so away from EvictOne.
  e.set(kHandleForeign | kHandleFixed);
  return h;
}

// --- freeing --------------------------------------------------------------------------------

void HandleManager::FreeResident(uint16_t handle) {
  // Does not touch the LRU list; callers that drop a listed handle also call LruRemove.
  HandleEntry e = Entry(handle);
  if (!e.resident()) return;
  if (!e.has(kHandleForeign)) arena_.FarFree(e.address().seg);
  e.set_address(pc::FarPtr{});
}

void HandleManager::ReleaseStoredCopy(uint16_t handle) {
  HandleEntry head = Entry(handle);
  // The store is told first, while the entry still names its location. The loop below then wipes
  // those fields.
  if (head.location() != kNoLocation) store(head.store()).Release(handle);
  uint16_t p = handle;
  for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps) {
    HandleEntry e = Entry(p);
    // entries mapped onto a file each hold a user of it
    if (p != handle && e.location() != kNoLocation && store(e.store()).per_entry_copies()) {
      store(e.store()).Release(p);
    }
    e.set_location(kNoLocation);
    e.set_packed_size(0);
    // What remains in memory is already unpacked, so the packing details must go along with the
    // stored copy they described.
    e.set_packing(0);
    e.set_store(StoreId::kMem);
    p = e.attached();
  }
}

uint16_t HandleManager::HandleFree(uint16_t group) {
  for (uint16_t h = group;; ++h) {
    CheckInUse(h, "Attempt to free an invalid handle", "Attempt to free an unused handle");
    // Read before the chain loop, which zeroes this entry and its flags with it.
    const bool continues = Entry(h).has(kHandleGroupContinues);
    // The list links live in the entry, so it has to be unlinked before it is zeroed.
    LruRemove(h);
    FreeResident(h);
    uint16_t p = h;
    for (int steps = 0; p != 0 && steps <= count_; ++steps) {
      if (p != h) {
        CheckInUse(p, "Attempt to free an invalid attached handle",
                   "Attempt to free an unused attached handle");
      }
      // Zero wipes the link, so the next part is fetched first.
      const uint16_t next = Entry(p).attached();
      ReleaseStoredCopy(p);
      Entry(p).Zero();
      hint_ = std::min(hint_, p);
      p = next;
    }
    if (!continues) break;
  }
  ShrinkTable();
  // The table may now end below the hint. If handles 4 to 10 were freed and 3 is the last in use,
  // the hint drops from 4 to 3; an empty table gives 1.
  hint_ = std::clamp<uint16_t>(hint_, 1, std::max<uint16_t>(count_, 1));
  return count_;
}

void HandleManager::HandleFreeVar(uint16_t variable) {
  const uint16_t h = data_.Read16(variable);
  if (h == 0) return;
  // Cleared before the free, so the variable does not go on naming a handle that is gone.
  data_.Write16(variable, 0);
  HandleFree(h);
}

void HandleManager::HandleFreeHeld(uint16_t& held) {
  const uint16_t h = held;
  if (h == 0) return;
  held = 0;
  HandleFree(h);
}

// --- open, close, touch ---------------------------------------------------------------------

uint32_t HandleManager::HandleChainSize(uint16_t handle) {
  uint32_t sum = 0;
  uint16_t p = handle;
  // The step limit, used in the other chain walks too, ends the loop even if the links form a
  // ring.
  for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps) {
    HandleEntry e = Entry(p);
    sum += e.size();
    p = e.attached();
  }
  return sum;
}

// A resident handle is only flagged and returned; otherwise one block is allocated for the whole
// chain and filled by LoadChain. The address holds while the handle stays open, because eviction
// and compaction pass over open blocks.
pc::FarPtr HandleManager::HandleOpen(uint16_t handle) {
  CheckInUse(handle, "Attempt to open an invalid handle", "Attempt to open an unused handle");
  if (Entry(handle).size() == 0) Fatal("Attempt to open a zero size handle", handle, Unit::kHandle);
  if (Entry(handle).resident()) {
    Entry(handle).set(kHandleOpen);
  } else {
    // summed wide: a chain whose sizes wrap 32 bits must not look small
    uint64_t sum = 0;
    uint16_t p = handle;
    for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps) {
      sum += Entry(p).size();
      p = Entry(p).attached();
    }
    // Rounded up to 16-byte paragraphs, so 17 bytes take 2. A count above 0xFFFF is turned down
    // before the cast, which would otherwise cut it to a small number.
    const uint64_t paragraphs = (sum + 15) / 16;
    const uint16_t segment =
        paragraphs <= 0xFFFF ? FarAllocRetry(static_cast<uint16_t>(paragraphs)) : 0;
    if (segment == 0) {
      Fatal("Not enough memory to allocate block", static_cast<uint32_t>(sum), Unit::kBytes);
    }
    // Fetched after the allocation, which may have moved the table page.
    HandleEntry e = Entry(handle);
    // Must be set before loading: unpacking allocates a temporary block and may call MakeRoom, and
    // the open flag is what holds this block at the destination address.
    e.set(kHandleOpen);
    e.set_address(pc::FarPtr{segment, 0});
    LoadChain(handle, uint32_t{segment} << 4);
  }
  if (Entry(handle).has(kHandleFixed)) {
    LruRemove(handle);
  } else {
    LruMakeNewest(handle);
  }
  return Entry(handle).address();
}

// Writes the parts one after another, each starting where the previous one's unpacked size ended.
// The destination is a plain linear address, so the block must not move meanwhile.
void HandleManager::LoadChain(uint16_t handle, uint32_t destination) {
  pc::Memory& memory = machine_.memory();
  uint16_t p = handle;
  for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps) {
    const uint32_t size = Entry(p).size();
    // a memory-only part of a chain loads through the head's store
    const uint16_t r = Entry(p).store() == StoreId::kMem ? handle : p;
    const uint8_t packing = Entry(r).packing();
    Store& from = store(Entry(r).store());
    if (packing != 0) {
      const uint32_t packed = Entry(r).packed_size();
      const uint64_t paragraphs = (uint64_t{packed} + 15) / 16;
      const uint16_t temp =
          paragraphs <= 0xFFFF ? FarAllocRetry(static_cast<uint16_t>(paragraphs)) : 0;
      if (temp == 0) Fatal("Not enough memory to allocate packed block", packed, Unit::kBytes);
      from.Load(p, pc::FarPtr{temp, 0}, packed);
      std::vector<uint8_t> in(packed), out(size);
      memory.ReadBlock(uint32_t{temp} << 4, in);
      // data that unpacks short leaves zeros behind it, never what the block held before
      Unpack(packing, in, out);
      memory.WriteBlock(destination, out);
      arena_.FarFree(temp);
    } else {
      from.Load(p, Normalized(destination), size);
    }
    const int16_t row_length = Entry(p).row_length();
    // A negative row length marks rows stored bottom-up. With size 10 and row length -3 there are
    // 3 whole rows: the first and third change places, the middle one stays, and the odd byte at
    // the end is left alone.
    if (row_length < 0 && size > 0) {
      const uint32_t row_bytes = static_cast<uint32_t>(-int32_t{row_length});
      const uint32_t rows = size / row_bytes;
      std::vector<uint8_t> data(size_t{rows} * row_bytes);
      memory.ReadBlock(destination, data);
      for (uint32_t i = 0; i < rows / 2; ++i) {
        std::swap_ranges(data.begin() + i * row_bytes, data.begin() + (i + 1) * row_bytes,
                         data.begin() + (rows - 1 - i) * row_bytes);
      }
      memory.WriteBlock(destination, data);
    }
    destination += size;
    p = Entry(p).attached();
  }
}

void HandleManager::HandleClose(uint16_t handle) {
  if (!Valid(handle)) Fatal("Attempt to close an invalid handle", handle, Unit::kHandle);
  HandleEntry e = Entry(handle);
  // Open is a flag, not a count, so one close undoes any number of opens. The data stays resident
  // but may now be moved or evicted.
  e.clear(kHandleOpen);
  if (!e.has(kHandleInUse)) Fatal("Attempt to close an free handle", handle, Unit::kHandle);
}

void HandleManager::HandleTouch(uint16_t handle) {
  if (!Valid(handle)) Fatal("Attempt to touch an invalid handle", handle, Unit::kHandle);
  if (Entry(handle).has(kHandleFixed)) {
    LruRemove(handle);
  } else {
    LruMakeNewest(handle);
  }
  // A closed handle only moves in the LRU list and keeps its stored copy. To record a change,
  // touch before closing, as HandleTouchClose does.
  if (!Entry(handle).has(kHandleOpen)) return;
  // the resident copy becomes the only valid one
  ReleaseStoredCopy(handle);
  uint16_t p = handle;
  for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps) {
    HandleEntry e = Entry(p);
    // With the stored copy gone, this flag makes EvictOne save the block before dropping it.
    e.set(kHandleModified);
    p = e.attached();
  }
}

int HandleManager::HandleIsOpen(uint16_t handle) {
  if (!Valid(handle)) return 0;
  return Entry(handle).has(kHandleOpen) ? 1 : 0;
}

// --- fill, map, resize, flags ---------------------------------------------------------------

void HandleManager::HandleFill(uint16_t group, uint16_t value) {
  for (uint16_t h = group;; ++h) {
    if (!Valid(h)) Fatal("Attempt to fill an invalid handle", h, Unit::kHandle);
    Entry(h).clear(kHandleOpen);
    ReleaseStoredCopy(h);
    HandleEntry e = Entry(h);
    if (e.resident() && !e.has(kHandleForeign)) {
      FreeResident(h);
      LruRemove(h);
    }
    e = Entry(h);
    e.clear(kHandleModified);
    e.set_fill(value);
    // Has to follow ReleaseStoredCopy, which sets the store to kMem.
    e.set_store(StoreId::kNoDev);
    if (!e.has(kHandleGroupContinues)) break;
  }
}

uint32_t HandleManager::HandleMap(uint16_t group, uint16_t file, uint32_t offset) {
  if (!Valid(group)) {
    Fatal("Attempt to map a device to an invalid handle", group, Unit::kHandle);
  }
  const uint16_t last = GroupEnd(group);
  // Bottom-up groups are mapped from the last member back: for handles 5 to 7, 7 gets the starting
  // offset and 5 the highest. The row length must therefore be set before mapping.
  const bool bottom_up = Entry(group).row_length() < 0;
  uint32_t stored = 0;
  for (uint16_t k = 0; k <= last - group; ++k) {
    const uint16_t h =
        bottom_up ? static_cast<uint16_t>(last - k) : static_cast<uint16_t>(group + k);
    stored = HandleMapEntry(h, file, offset);
    offset += stored;
  }
  return stored;
}

uint32_t HandleManager::HandleMapEntry(uint16_t handle, uint16_t file, uint32_t offset) {
  if (!Valid(handle)) {
    Fatal("Attempt to map a device to an invalid handle", handle, Unit::kHandle);
  }
  // mapped again: give back the user of the earlier mapping
  if (Entry(handle).store() == StoreId::kRODisk && Entry(handle).location() != kNoLocation) {
    store(StoreId::kRODisk).Release(handle);
  }
  store(StoreId::kRODisk).SetLimit(file);  // adds a user to the file
  HandleEntry e = Entry(handle);
  e.set_store_param(file);
  e.set_store(StoreId::kRODisk);
  e.set_location(offset);
  // Packed entries take up only their packed size in the file, so packing and packed size must be
  // set before mapping or the offsets that follow will be wrong.
  return e.packing() != 0 ? e.packed_size() : e.size();
}

void HandleManager::TakeBackSwapCopy(uint16_t handle) {
  // A copy in a swap store fills a segment of the chain's present size: the data comes back
  // and the copy goes before that size changes.
  const StoreId id = Entry(handle).store();
  if (Entry(handle).location() == kNoLocation ||
      (id != StoreId::kDisk && id != StoreId::kEms && id != StoreId::kXms)) {
    return;
  }
  const bool was_open = Entry(handle).has(kHandleOpen);
  // HandleTouch releases the copy only for an open handle, hence the open first. The earlier open
  // state is put back afterwards.
  HandleOpen(handle);
  HandleTouch(handle);
  if (!was_open) HandleClose(handle);
}

int HandleManager::HandleResize(uint16_t handle, uint32_t size) {
  if (!Valid(handle)) Fatal("Attempt to resize an invalid handle", handle, Unit::kHandle);
  // Size 0 means keep the size, which HandleAlloc uses to stretch a resident block over a newly
  // attached part.
  if (size == 0) size = Entry(handle).size();
  if (Entry(handle).has(kHandleForeign)) return 1;
  TakeBackSwapCopy(handle);
  uint32_t length = 0;
  uint16_t p = handle;
  for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps, ++length) {
    HandleEntry e = Entry(p);
    e.set_size(size);
    p = e.attached();
  }
  if (!Entry(handle).resident()) return 0;
  // All parts of the chain now share one size, so the block is size times length: three parts of
  // 1000 bytes need 188 paragraphs. The product is taken in 64 bits so that it cannot wrap.
  const uint64_t paragraphs = (uint64_t{size} * length + 15) / 16;
  for (bool ok = false; !ok;) {
    // the entry keeps the address between attempts, since MakeRoom may move the block
    uint16_t segment = Entry(handle).address().seg;
    ok = paragraphs <= 0xFFFF && arena_.FarResize(segment, static_cast<uint16_t>(paragraphs));
    Entry(handle).set_address(pc::FarPtr{segment, 0});
    if (!ok && (paragraphs > 0xFFFF || MakeRoom() == 0)) {
      Fatal("Not enough memory to resize block", size, Unit::kBytes);
    }
  }
  return 0;
}

void HandleManager::SetGroupFlag(uint16_t group, uint8_t flag) {
  for (uint16_t h = group;; ++h) {
    CheckInUse(h, "Attempt to set a flag for invalid handle",
               "Attempt to set a flag for an unused handle");
    // The attached parts are only checked; the flag itself goes on the group's members, which head
    // the chains.
    uint16_t p = Entry(h).attached();
    for (int steps = 0; p != 0 && steps <= count_; ++steps) {
      CheckInUse(p, "Attempt to set a flag for an invalid attached handle",
                 "Attempt to set a flag for an unused attached handle");
      p = Entry(p).attached();
    }
    Entry(h).set(flag);
    if (flag == kHandleFixed) LruRemove(h);
    if (!Entry(h).has(kHandleGroupContinues)) break;
  }
}

// --- the LRU list ---------------------------------------------------------------------------

bool HandleManager::InLru(uint16_t handle) const {
  // Each listed handle except the newest has a newer neighbour, so these two tests are enough.
  return handle != 0 && (handle == newest_ || Entry(handle).newer() != 0);
}

void HandleManager::LruRemove(uint16_t handle) {
  if (!InLru(handle)) return;
  HandleEntry e = Entry(handle);
  const uint16_t older = e.older(), newer = e.newer();
  if (older != 0) {
    Entry(older).set_newer(newer);
  } else {
    oldest_ = newer;
  }
  if (newer != 0) {
    Entry(newer).set_older(older);
  } else {
    newest_ = older;
  }
  // Cleared links are what make InLru report the handle as unlisted.
  e.set_older(0);
  e.set_newer(0);
}

void HandleManager::LruMakeNewest(uint16_t handle) {
  if (handle == newest_) return;
  // Unlinking first keeps the handle from appearing in the list twice.
  LruRemove(handle);
  HandleEntry e = Entry(handle);
  e.set_older(newest_);
  e.set_newer(0);
  if (newest_ != 0) {
    Entry(newest_).set_newer(handle);
  } else {
    oldest_ = handle;
  }
  newest_ = handle;
}

}  // namespace kesto
