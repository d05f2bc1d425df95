// The near heap's allocator (first fit, split when 18 bytes or more are left over, merge on
// free, a top that gives freed space back to the stack side) and the tree operations over
// typed blocks.
#include "memory/near_heap.h"

#include <algorithm>
#include <string>

#include "memory/handle_manager.h"
#include "memory/program_exit.h"
#include "pc/machine.h"
#include "startup/dos_calls.h"

namespace kesto {
namespace {

// Manages blocks inside the data segment, each a head followed by its data; callers hold the near
// address of the data, kHead bytes past the head. The link word of a block in use points at its
// own head, that of a free block at the next free head, with 0 at the end. Requests go through
// BlockBytes and Allocate, frees through FreeContents and FreeToList, and resizing, trimming and
// copying are built on these. The heap's state lives in words of the data segment, which Reset has
// to set before the first allocation. Kind codes and the owns-contents flag decide how far the
// tree operations descend.
constexpr uint16_t kHead = near_head::kSize;
// A free block is split only when at least this much would be left over.
constexpr uint32_t kSplitSpare = 18;

// The kinds whose elements are each one near pointer to another block, so that freeing and
// trimming can go down through every element.
bool ListKind(uint16_t kind) {
  return kind == kKindOwnedList || kind == kKindImageList || kind == kKindOwnedList37 ||
         kind == kKindOwnedList38;
}

}  // namespace

NearHeap::NearHeap(pc::Machine& machine, DataSegment& data, HandleManager& handles,
                   ProgramExit& exit)
    : machine_(machine), data_(data), handles_(handles), exit_(exit) {}

// Base and top start out equal, which makes the heap empty. Nothing is freed or cleared, so block
// addresses from before the call are no longer valid.
void NearHeap::Reset(uint16_t reserve) {
  data_.SetWord(data_layout::kHeapBase, data_layout::kHeapStart);
  data_.SetWord(data_layout::kHeapTop, data_layout::kHeapStart);
  data_.SetWord(data_layout::kHeapHighWater, data_layout::kHeapStart);
  data_.SetWord(data_layout::kFreeListHead, 0);
  data_.SetWord(data_layout::kHeapReserve, reserve);
}

void NearHeap::Fatal(const char* text) {
  if (!exit_.exiting()) {  // a report is already on its way out otherwise
    exit_.RestoreTextScreen();
    handles_.dos().Print(text);
  }
  exit_.ExitProgram(1);
  handles_.dos().Exit(1);  // not reached: ExitProgram ends the process
}

void NearHeap::FatalOutOfMemory() {
  Fatal(
      "Out of near memory (you should never see this message),\r\nPlease Contact Orvik "
      "Software to report this problem\r\n");
}

bool NearHeap::BlockBytes(uint16_t kind, uint16_t count, uint16_t& bytes) {
  // Adding 1 and then clearing the lowest bit rounds up to even: 5 bytes give 6, 4 stay 4. The sum
  // is made in 32 bits so that a product over 16 bits is refused instead of wrapping.
  const uint32_t raw = uint32_t{ElementSize(kind)} * count + 1;
  if (raw > 0xFFFF) return false;
  bytes = static_cast<uint16_t>(raw & ~1u);
  return true;
}

// Makes the same search as Allocate without changing anything, so NearResize can tell beforehand
// where a block will land. The two searches have to stay in step.
uint16_t NearHeap::FirstFit(uint16_t bytes) const {
  for (uint16_t head = free_list(); head != 0; head = data_.Read16(head)) {
    if (data_.Read16(head + near_head::kCapacity) >= bytes) return head;
  }
  return 0;
}

uint16_t NearHeap::Allocate(uint16_t kind, uint16_t count, uint16_t bytes) {
  uint16_t head = 0;
  uint16_t capacity = bytes;
  // first fit on the free list
  uint16_t previous = 0;
  for (uint16_t h = free_list(); h != 0; previous = h, h = data_.Read16(h)) {
    const uint16_t cap = data_.Read16(h + near_head::kCapacity);
    if (cap < bytes) continue;
    uint16_t replacement = data_.Read16(h);  // the next free block
    // For 90 bytes, a free block of 100 is taken whole, since 100 is below 90 + 18, and keeps
    // capacity 100. One of 120 is split, and the rest takes its place in the list, which keeps the
    // list in address order. The spare must be no smaller than a head, or the capacity of the rest
    // would wrap.
    if (cap < uint32_t{bytes} + kSplitSpare) {
      capacity = cap;  // taken whole
    } else {
      const uint16_t rest = static_cast<uint16_t>(h + kHead + bytes);
      data_.Write16(rest, replacement);
      data_.Write16(rest + near_head::kCapacity, static_cast<uint16_t>(cap - bytes - kHead));
      replacement = rest;
    }
    if (previous == 0) {
      data_.SetWord(data_layout::kFreeListHead, replacement);
    } else {
      data_.Write16(previous, replacement);
    }
    head = h;
    break;
  }
  if (head == 0) {
    // grow the top towards the stack
    const uint32_t top = heap_top();
    const uint32_t growth = uint32_t{bytes} + kHead;
    const uint32_t sp = data_.stack_pointer();
    // Checking sp against top first keeps the unsigned subtraction from wrapping. The limit counts
    // data bytes, as NearFreeBytes does: with sp 60,000, top 50,000 and a reserve of 512, up to
    // 9,488 bytes pass.
    if (growth > kLargestGrowth || sp < top || uint32_t{reserve()} + bytes > sp - top) return 0;
    head = static_cast<uint16_t>(top);
    data_.SetWord(data_layout::kHeapTop, static_cast<uint16_t>(top + growth));
    if (top + growth > high_water()) {
      data_.SetWord(data_layout::kHeapHighWater, static_cast<uint16_t>(top + growth));
    }
  }
  // Pointing the link at its own head marks the block as in use, which is what IsBlock tests. The
  // flags are written afresh, so the block does not own its contents until a caller sets that.
  data_.Write16(head + near_head::kLink, head);
  data_.Write16(head + near_head::kCapacity, capacity);
  data_.Write16(head + near_head::kCount, count);
  data_.Write16(head + near_head::kFlags, kNearHeapBlock);
  data_.Write16(head + near_head::kKind, kind);
  return static_cast<uint16_t>(head + kHead);
}

uint16_t NearHeap::NearAlloc(uint16_t kind, uint16_t count) {
  uint16_t bytes = 0;
  if (!BlockBytes(kind, count, bytes)) return 0;
  return Allocate(kind, count, bytes);
}

uint16_t NearHeap::NearAllocZero(uint16_t kind, uint16_t count) {
  uint16_t bytes = 0;
  // Requests over the growth limit are turned away before Allocate, so a 0 from it below can only
  // mean that room has run out, which is fatal.
  if (!BlockBytes(kind, count, bytes) || uint32_t{bytes} + kHead > kLargestGrowth) return 0;
  const uint16_t block = Allocate(kind, count, bytes);
  if (block == 0) FatalOutOfMemory();
  data_.Fill(block, uint32_t{ElementSize(kind)} * count, 0);
  // Ownership can be set at once because the cleared elements read as empty, and an early free
  // finds nothing to release in them.
  SetFlags(block, static_cast<uint16_t>(Flags(block) | kNearOwnsContents));
  return block;
}

uint16_t NearHeap::FatalByteBuffer(uint16_t count) {
  const uint16_t block = NearAlloc(kKindBytes, count);
  if (block != 0) return block;
  const std::string report = "Near Memory allocation overflow, " + std::to_string(count) +
                             " bytes requested,  " + std::to_string(NearFreeBytes()) +
                             " bytes free\r\n\r\n";
  Fatal(report.c_str());
}

uint16_t NearHeap::NearFreeBytes() const {
  // The signed 64-bit sum may go below 0 and is then clamped: sp 50,000, top 49,800 and a reserve
  // of 512 give -312, reported as 0.
  const int64_t free = int64_t{data_.stack_pointer()} - heap_top() - reserve();
  return static_cast<uint16_t>(std::clamp<int64_t>(free, 0, 0xFFFF));
}

bool NearHeap::IsBlock(uint16_t block) const {
  // A smaller address has no room for a head in front of it, and the subtraction below would wrap.
  if (block < kHead) return false;
  const uint16_t head = static_cast<uint16_t>(block - kHead);
  if (data_.Read16(head) != head) return false;
  // A block without the heap flag lies outside the allocator's care, so the link test alone
  // decides for it.
  if ((data_.Read16(head + near_head::kFlags) & kNearHeapBlock) == 0) return true;
  // a heap block must lie inside the heap
  const uint32_t end = uint32_t{block} + data_.Read16(head + near_head::kCapacity);
  return head >= heap_base() && end <= heap_top();
}

void NearHeap::CheckHead(uint16_t block) {
  if (!IsBlock(block)) Fatal("Near memory block head corrupted\r\n");
}

// --- freeing --------------------------------------------------------------------------------

void NearHeap::FreeToList(uint16_t head) {
  uint16_t before_previous = 0;
  uint16_t previous = 0;
  uint16_t next = free_list();
  // The walk finds the free neighbours on either side of the head. The one before the previous is
  // remembered too, because the previous block may itself leave the list when the merged space
  // goes back to the top.
  while (next != 0 && next < head) {
    before_previous = previous;
    previous = next;
    next = data_.Read16(next);
  }
  // Meeting the head itself on the list means that it is free already.
  if (next == head) Fatal("Near memory block head corrupted\r\n");
  auto end_of = [&](uint16_t h) {
    return uint32_t{h} + kHead + data_.Read16(h + near_head::kCapacity);
  };
  // link it in, then merge with its neighbours
  data_.Write16(head, next);
  if (previous == 0) {
    data_.SetWord(data_layout::kFreeListHead, head);
  } else {
    data_.Write16(previous, head);
  }
  uint16_t block = head;
  if (previous != 0 && end_of(previous) == head) {
    data_.Write16(previous, next);
    // The absorbed head becomes data space as well: capacities of 20 and 30 merge into 50 + kHead.
    data_.Write16(previous + near_head::kCapacity,
                  static_cast<uint16_t>(end_of(head) - previous - kHead));
    block = previous;
  }
  // This tests the end of the block as it stands after the first merge, so a block freed between
  // two free ones joins all three.
  if (next != 0 && end_of(block) == next) {
    data_.Write16(block, data_.Read16(next));
    data_.Write16(block + near_head::kCapacity,
                  static_cast<uint16_t>(end_of(next) - block - kHead));
  }
  // Because neighbours were merged first, one step is enough: no other free block can end at the
  // new top. Free blocks therefore never touch each other or the top, which ResizeInPlace relies
  // on.
  if (end_of(block) == heap_top()) {
    // give the space back to the stack side
    const uint16_t before = block == previous ? before_previous : previous;
    if (before == 0) {
      data_.SetWord(data_layout::kFreeListHead, data_.Read16(block));
    } else {
      data_.Write16(before, data_.Read16(block));
    }
    data_.SetWord(data_layout::kHeapTop, block);
  }
}

bool NearHeap::FreeContents(uint16_t block) {
  // A block that only borrows, such as one made by CopyBlock, must leave what it points to alone.
  if (!OwnsContents(block)) return false;
  const uint16_t kind = Kind(block);
  const uint16_t count = Count(block);
  const uint16_t size = ElementSize(kind);
  if (ListKind(kind)) {
    // Empty slots release nothing; the walk stays in order, so a slot a release empties
    // further on is seen empty.
    bool touched = false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t element = static_cast<uint16_t>(block + i * size);
      if (data_.Read16(element) == 0) continue;
      NearRelease(element);
      touched = true;
    }
    return touched;
  }
  if (kind != kKindHandleList && kind != kKindImage && kind != kKindFont &&
      kind != kKindAnimation) {
    return false;
  }
  // Elements of these kinds mix handles and near pointers at fixed offsets: an image has a handle
  // at 0 and a near pointer at 14, a font has handles at 0 and 2, and an animation has a handle at
  // 4 and a near pointer at 6. NearTrimHeld and NearUnlock use the same offsets.
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t element = static_cast<uint16_t>(block + i * size);
    if (kind == kKindHandleList) {
      handles_.HandleFreeVar(element);
    } else if (kind == kKindImage) {
      handles_.HandleFreeVar(element);
      NearRelease(static_cast<uint16_t>(element + 14));
    } else if (kind == kKindFont) {
      handles_.HandleFreeVar(element);
      handles_.HandleFreeVar(static_cast<uint16_t>(element + 2));
    } else {
      NearRelease(static_cast<uint16_t>(element + 6));
      handles_.HandleFreeVar(static_cast<uint16_t>(element + 4));
    }
  }
  return count != 0;
}

void NearHeap::NearFree(uint16_t block) {
  // The head is checked before its kind and count are used to walk the contents.
  CheckHead(block);
  // a block that held itself was freed on the way
  if (FreeContents(block)) CheckHead(block);
  // A block without the heap flag has its contents freed, but its own space never goes onto the
  // free list.
  if ((Flags(block) & kNearHeapBlock) != 0) FreeToList(static_cast<uint16_t>(block - kHead));
}

void NearHeap::NearRelease(uint16_t variable) {
  const uint16_t block = data_.Read16(variable);
  if (block == 0) return;
  // The variable is emptied before the free, so a chain of blocks that leads back to it finds 0
  // and does not free the same block twice.
  data_.Write16(variable, 0);
  if (block != kNearBorrowed) NearFree(block);
}

void NearHeap::NearReleaseHeld(uint16_t& held) {
  const uint16_t block = held;
  if (block == 0) return;
  held = 0;
  if (block != kNearBorrowed) NearFree(block);
}

// --- resizing, trimming, copying ------------------------------------------------------------

uint16_t NearHeap::NearResize(uint16_t block, uint16_t count) {
  CheckHead(block);
  const uint16_t kind = Kind(block);
  // With a count of 0 only the spare capacity goes, which is how NearTrimHeld uses this method.
  if (count == 0) count = Count(block);
  uint16_t bytes = 0;
  if (!BlockBytes(kind, count, bytes) || uint32_t{bytes} + kHead > kLargestGrowth) return 0;
  const uint16_t old_capacity = Capacity(block);
  const uint16_t keep = std::min(old_capacity, bytes);
  // Allocate writes new flags, so the ownership bit is saved here and put back on the result.
  const uint16_t owns = static_cast<uint16_t>(Flags(block) & kNearOwnsContents);

  if ((Flags(block) & kNearHeapBlock) == 0) {
    if (bytes == old_capacity) return block;
    // Such a block cannot go onto the free list, so the data moves into a new heap block and the
    // old one stays where it is. NearAllocZero always sets ownership, hence the old block's own
    // setting is restored below.
    const uint16_t copy = NearAllocZero(kind, count);
    if (copy == 0) return 0;
    data_.Move(copy, block, keep);
    SetFlags(copy, static_cast<uint16_t>((Flags(copy) & ~kNearOwnsContents) | owns));
    return copy;
  }

  if (ResizeInPlace(block, count, bytes)) return block;
  FreeToList(static_cast<uint16_t>(block - kHead));
  // Move the data to where the allocation will put it before the allocation writes heads.
  const uint16_t fit = FirstFit(bytes);
  // The freed block may have merged with a free one below it. Allocate would then take the lower
  // address and could write the head of a split-off rest into the middle of the old data, so the
  // data has to move first.
  if (fit != 0 && fit + kHead != block) {
    data_.Move(static_cast<uint16_t>(fit + kHead), block, keep);
  }
  const uint16_t moved_to = fit != 0 ? static_cast<uint16_t>(fit + kHead) : block;
  const uint16_t result = Allocate(kind, count, bytes);
  // The old block has already been given up, so there is no unchanged block left to fall back on
  // and failure is fatal.
  if (result == 0) FatalOutOfMemory();
  // This applies when no free block fitted and the heap grew from its top: the data is still at
  // its old place and follows now.
  if (result != moved_to) data_.Move(result, moved_to, keep);
  SetFlags(result, static_cast<uint16_t>(Flags(result) | owns));
  return result;
}

bool NearHeap::ResizeInPlace(uint16_t block, uint16_t count, uint16_t bytes) {
  // Freeing the block and allocating again gives it back at its own head when no free block
  // below it holds the new size and none ends where it begins (which would merge the two).
  // The writes below are the ones that free and allocate would leave behind.
  const uint16_t head = static_cast<uint16_t>(block - kHead);
  const uint32_t capacity = Capacity(block);
  const uint32_t end = uint32_t{block} + capacity;
  uint16_t previous = 0;  // the last free block below the head
  uint16_t next = free_list();
  for (; next != 0 && next < head; next = data_.Read16(next)) {
    const uint16_t cap = data_.Read16(next + near_head::kCapacity);
    // Either case would make free and allocate return a lower address, so the general path in
    // NearResize has to do the work.
    if (cap >= bytes || uint32_t{next} + kHead + cap == head) return false;
    previous = next;
  }
  if (next == head) return false;  // on the free list: the fatal path reports it
  auto link_previous = [&](uint16_t to) {
    if (previous == 0) {
      data_.SetWord(data_layout::kFreeListHead, to);
    } else {
      data_.Write16(previous, to);
    }
  };
  uint16_t new_capacity = bytes;
  if (end == heap_top()) {
    // At the top: the top comes down to the head and grows again by the new size, within
    // the stack reserve.
    const uint32_t sp = data_.stack_pointer();
    // This is Allocate's growth test with the top already down at the head: with sp 40,000, head
    // 39,000 and a reserve of 512, up to 488 bytes fit.
    if (sp < head || uint32_t{reserve()} + bytes > sp - head) return false;
    data_.SetWord(data_layout::kHeapTop, static_cast<uint16_t>(block + bytes));
    if (uint32_t{block} + bytes > high_water()) {
      data_.SetWord(data_layout::kHeapHighWater, static_cast<uint16_t>(block + bytes));
    }
  } else if (next != 0 && next == end) {
    // Merged with the free block after it, then taken whole or split again.
    const uint32_t next_capacity = data_.Read16(next + near_head::kCapacity);
    const uint32_t merged = capacity + kHead + next_capacity;
    // If the merged space reached the top, FreeToList would hand it back instead of keeping it on
    // the list, so that case is left to the general path too.
    if (merged < bytes || merged > 0xFFFF || end + kHead + next_capacity >= heap_top()) {
      return false;
    }
    // The link is read before the rest is written, because the new head can overlap the old one:
    // growing by 2 bytes puts it 2 bytes further on.
    const uint16_t after = data_.Read16(next);
    // With 120 bytes merged, a request for 110 takes them all, while one for 90 leaves a rest that
    // starts 90 bytes into the data and replaces the following free block in the list.
    if (merged < uint32_t{bytes} + kSplitSpare) {
      new_capacity = static_cast<uint16_t>(merged);
      link_previous(after);
    } else {
      const uint16_t rest = static_cast<uint16_t>(block + bytes);
      data_.Write16(rest, after);
      data_.Write16(rest + near_head::kCapacity, static_cast<uint16_t>(merged - bytes - kHead));
      link_previous(rest);
    }
  } else {
    // Alone between blocks in use: taken whole, or split when enough is left over.
    if (capacity < bytes) return false;
    if (capacity < uint32_t{bytes} + kSplitSpare) {
      new_capacity = static_cast<uint16_t>(capacity);
    } else {
      const uint16_t rest = static_cast<uint16_t>(block + bytes);
      data_.Write16(rest, next);
      data_.Write16(rest + near_head::kCapacity, static_cast<uint16_t>(capacity - bytes - kHead));
      link_previous(rest);
    }
  }
  // Up to here the block's own head is unchanged, so its flags can still be read. The kind stays
  // the same and needs no write.
  const uint16_t owns = static_cast<uint16_t>(Flags(block) & kNearOwnsContents);
  data_.Write16(head + near_head::kLink, head);
  SetHead(block, near_head::kCapacity, new_capacity);
  SetHead(block, near_head::kCount, count);
  SetFlags(block, static_cast<uint16_t>(kNearHeapBlock | owns));
  return true;
}

void NearHeap::NearTrim(uint16_t variable) {
  const uint16_t block = data_.Read16(variable);
  if (block == 0 || block == kNearBorrowed) return;
  uint16_t trimmed = block;
  NearTrimHeld(trimmed);
  // The block may have moved, so the variable gets whatever address the trim ended with.
  data_.Write16(variable, trimmed);
}

void NearHeap::NearTrimHeld(uint16_t& held) {
  const uint16_t block = held;
  if (block == 0 || block == kNearBorrowed) return;
  CheckHead(block);
  if (OwnsContents(block)) {
    const uint16_t kind = Kind(block);
    const uint16_t size = ElementSize(kind);
    // Children are trimmed before the block itself: their variables are elements inside it, and
    // those addresses hold only until it moves.
    for (uint32_t i = 0; i < Count(block); ++i) {
      const uint16_t element = static_cast<uint16_t>(block + i * size);
      if (ListKind(kind)) {
        NearTrim(element);
      } else if (kind == kKindImage) {
        NearTrim(static_cast<uint16_t>(element + 14));
      } else if (kind == kKindAnimation) {
        NearTrim(static_cast<uint16_t>(element + 6));
      } else {
        break;
      }
    }
  }
  const uint16_t result = NearResize(block, 0);
  // A refused resize leaves the block as it was, so the old address stays in use.
  if (result != 0) held = result;
}

uint16_t NearHeap::CopyBlock(uint16_t source) {
  CheckHead(source);
  const uint16_t kind = Kind(source);
  const uint16_t count = Count(source);
  uint16_t copy = 0;
  if (kind == kKindHandleList) {
    // Each 2-byte handle becomes a 4-byte far address, so 10 handles need 40 bytes. An empty slot
    // is skipped and keeps the zero address from clearing.
    copy = NearAllocZero(kKindFarAddressList, count);
    if (copy == 0) return 0;  // larger than any heap holds
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t handle = data_.Read16(static_cast<uint16_t>(source + i * 2));
      if (handle == 0) continue;
      // No close follows in this method; the handles are left open for the addresses in the copy.
      const pc::FarPtr address = handles_.HandleOpen(handle);
      handles_.HandleTouch(handle);
      data_.WriteFarPtr(static_cast<uint16_t>(copy + i * 4), address);
    }
  } else {
    // Every data byte is copied over, so the block is not cleared first.
    uint16_t bytes = 0;
    if (!BlockBytes(kind, count, bytes) || uint32_t{bytes} + kHead > kLargestGrowth) return 0;
    copy = Allocate(kind, count, bytes);
    if (copy == 0) FatalOutOfMemory();
    data_.Move(copy, source, uint32_t{ElementSize(kind)} * count);
  }
  // the copy borrows what it points to
  SetFlags(copy, static_cast<uint16_t>(Flags(copy) & ~kNearOwnsContents));
  return copy;
}

uint16_t NearHeap::NearCopy(uint16_t destination_variable, uint16_t source) {
  uint16_t held = data_.Read16(destination_variable);
  const uint16_t copy = NearCopyHeld(held, source);
  data_.Write16(destination_variable, held);
  return copy;
}

uint16_t NearHeap::NearCopyHeld(uint16_t& destination, uint16_t source) {
  // An empty or borrowed source has no block to copy, so the destination just ends up empty.
  if (source == 0 || source == kNearBorrowed) {
    NearReleaseHeld(destination);
    return 0;
  }
  if (destination != source) {
    // Releasing first gives the old block's space back before the copy asks for room.
    NearReleaseHeld(destination);
    destination = CopyBlock(source);
    return destination;
  }
  // copying a block onto itself: the copy comes first
  const uint16_t copy = CopyBlock(source);
  NearReleaseHeld(destination);
  destination = copy;
  return copy;
}

// --- unlocking ------------------------------------------------------------------------------

void NearHeap::NearUnlock(uint16_t block) {
  CheckHead(block);
  // Handles reached through a borrowing copy are left as they are.
  if (!OwnsContents(block)) return;
  const uint16_t kind = Kind(block);
  const uint16_t size = ElementSize(kind);
  auto close = [&](uint16_t at) {
    const uint16_t handle = data_.Read16(at);
    if (handle != 0) handles_.HandleClose(handle);
  };
  for (uint32_t i = 0; i < Count(block); ++i) {
    const uint16_t element = static_cast<uint16_t>(block + i * size);
    if (kind == kKindHandleList || kind == kKindImage) {
      close(element);
    } else if (kind == kKindFont) {
      close(element);
      close(static_cast<uint16_t>(element + 2));
    } else if (kind == kKindAnimation) {
      close(static_cast<uint16_t>(element + 4));
    } else if (kind == kKindImageList || kind == kKindOwnedList37 || kind == kKindOwnedList38) {
      const uint16_t child = data_.Read16(element);
      // Empty and borrowed slots are passed over, since the recursive call starts with a head
      // check that ends the program when it fails.
      if (child != 0 && child != kNearBorrowed) NearUnlock(child);
    } else {
      // The kind is the same for every element, so one of no interest here ends the walk at the
      // first.
      return;
    }
  }
}

}  // namespace kesto
