// The near heap: typed blocks in the data segment between the static area and the stack.
// First-fit allocation from an address-ordered free list with splitting and merging, a top
// that grows towards the stack (keeping a reserve free below the stack pointer), and
// operations that free, close, copy or trim a whole tree of blocks by their kind codes.
#pragma once

#include <cstdint>

#include "memory/data_segment.h"
#include "memory/near_kinds.h"

namespace pc {
class Machine;
}

namespace kesto {

class HandleManager;
class ProgramExit;

class NearHeap {
 public:
  static constexpr uint16_t kDefaultReserve = 512;
  static constexpr uint32_t kLargestGrowth = 64768;  // bytes a single growth may take

  NearHeap(pc::Machine& machine, DataSegment& data, HandleManager& handles, ProgramExit& exit);

  // Starts an empty heap at the start of the heap area with the given stack reserve.
  void Reset(uint16_t reserve = kDefaultReserve);

  // A block of `count` elements of `kind`; contents not cleared. 0 when there is no room.
  uint16_t NearAlloc(uint16_t kind, uint16_t count);
  // As NearAlloc, cleared, owning its contents. No room is fatal, except for a request that
  // no heap could hold (more than 64,768 bytes), which gives 0.
  uint16_t NearAllocZero(uint16_t kind, uint16_t count);
  // Frees what the block owns, then the block.
  void NearFree(uint16_t block);
  // `variable` is the near address of a word holding a near pointer: zeroes it and, unless it
  // held the borrowed mark, frees the block.
  void NearRelease(uint16_t variable);
  // The same for a near pointer held natively.
  void NearReleaseHeld(uint16_t& held);
  // Resizes to `count` elements (0 = the current count); may move. 0 only when the request is
  // larger than any heap could hold (the block is then unchanged).
  uint16_t NearResize(uint16_t block, uint16_t count);
  // Trims the tree held by the variable to exact sizes; the variable gets the new address.
  void NearTrim(uint16_t variable);
  void NearTrimHeld(uint16_t& held);
  // Releases the destination, then copies `source` into it (a handle list becomes a list of
  // far addresses of the opened handles). The copy borrows what it points to.
  uint16_t NearCopy(uint16_t destination_variable, uint16_t source);
  uint16_t NearCopyHeld(uint16_t& destination, uint16_t source);
  // Closes every handle the object holds.
  void NearUnlock(uint16_t block);
  // Stack pointer - heap top - reserve, never below 0.
  uint16_t NearFreeBytes() const;

  // A cleared byte buffer (kind 6).
  uint16_t ByteBuffer(uint16_t count) { return NearAllocZero(kKindBytes, count); }
  // A byte buffer whose failure ends the program with the near overflow report.
  uint16_t FatalByteBuffer(uint16_t count);

  // --- block heads -------------------------------------------------------------------------
  uint16_t Capacity(uint16_t block) const { return Head(block, near_head::kCapacity); }
  uint16_t Count(uint16_t block) const { return Head(block, near_head::kCount); }
  void SetCount(uint16_t block, uint16_t count) { SetHead(block, near_head::kCount, count); }
  uint16_t Flags(uint16_t block) const { return Head(block, near_head::kFlags); }
  void SetFlags(uint16_t block, uint16_t flags) { SetHead(block, near_head::kFlags, flags); }
  uint16_t Kind(uint16_t block) const { return Head(block, near_head::kKind); }
  bool OwnsContents(uint16_t block) const { return (Flags(block) & kNearOwnsContents) != 0; }
  // Whether `block` names a block in use (its link word points at its own head).
  bool IsBlock(uint16_t block) const;

  // --- heap state --------------------------------------------------------------------------
  uint16_t heap_base() const { return data_.Word(data_layout::kHeapBase); }
  uint16_t heap_top() const { return data_.Word(data_layout::kHeapTop); }
  uint16_t high_water() const { return data_.Word(data_layout::kHeapHighWater); }
  uint16_t free_list() const { return data_.Word(data_layout::kFreeListHead); }
  uint16_t reserve() const { return data_.Word(data_layout::kHeapReserve); }

  DataSegment& data() { return data_; }
  pc::Machine& machine() { return machine_; }

 private:
  uint16_t Head(uint16_t block, uint16_t field) const {
    return data_.Read16(static_cast<uint16_t>(block - near_head::kSize + field));
  }
  void SetHead(uint16_t block, uint16_t field, uint16_t value) {
    data_.Write16(static_cast<uint16_t>(block - near_head::kSize + field), value);
  }
  // Bytes for `count` elements of `kind` rounded up to even; false when over 16 bits.
  static bool BlockBytes(uint16_t kind, uint16_t count, uint16_t& bytes);
  uint16_t Allocate(uint16_t kind, uint16_t count, uint16_t bytes);
  void FreeToList(uint16_t head);
  void CheckHead(uint16_t block);
  // Frees what the block owns; false when that touched nothing.
  bool FreeContents(uint16_t block);
  uint16_t FirstFit(uint16_t bytes) const;
  // Resizes the heap block to `count` elements (`bytes`) where freeing and allocating again
  // would give it back at its own head, with the same heads and free list as that would
  // leave; false (nothing written) otherwise.
  bool ResizeInPlace(uint16_t block, uint16_t count, uint16_t bytes);
  uint16_t CopyBlock(uint16_t source);
  [[noreturn]] void Fatal(const char* text);
  [[noreturn]] void FatalOutOfMemory();

  pc::Machine& machine_;
  DataSegment& data_;
  HandleManager& handles_;
  ProgramExit& exit_;
};

}  // namespace kesto
