// Memory control block chain: allocation by strategy, freeing, resizing in place, and the
// merging of free neighbours that DOS does while it walks the chain.
#include "pc/dos/memory_arena.h"

#include <algorithm>

namespace pc::dos {
namespace {

// Hands out emulated memory by walking a chain of headers stored in that same memory. A running
// program can overwrite them, so the walks check marks and bounds as they go. Reset writes the
// first header and must run before the chain is used. An owner of 0 makes a block free, and free
// neighbours stay separate until a later Allocate or Resize passes them. Callers see the segment
// just above a block's header.
uint32_t Linear(uint32_t segment) {
  return segment << 4;
}

}  // namespace

MemoryArena::MemoryArena(Memory& memory, uint16_t first_mcb, uint16_t top)
    : memory_(memory), first_mcb_(first_mcb), top_(top) {}

// The header takes one paragraph of the arena itself: with the first header at 0100h and the top
// at A000h, the free block has 9EFFh paragraphs.
void MemoryArena::Reset() {
  memory_.Fill(Linear(first_mcb_), 16, 0);
  WriteMcb(first_mcb_, Mcb{'Z', 0, static_cast<uint16_t>(top_ - first_mcb_ - 1)});
}

MemoryArena::Mcb MemoryArena::ReadMcb(uint16_t mcb) const {
  uint32_t at = Linear(mcb);
  return Mcb{memory_.Read8(at), memory_.Read16(at + 1), memory_.Read16(at + 3)};
}

void MemoryArena::WriteMcb(uint16_t mcb, const Mcb& header) {
  uint32_t at = Linear(mcb);
  memory_.Write8(at, header.mark);
  memory_.Write16(at + 1, header.owner);
  memory_.Write16(at + 3, header.size);
}

// An absorbed header becomes part of the block, so joining 10 and 20 paragraphs gives 31. Taking
// over the neighbour's mark keeps the end of the chain right when that neighbour was the last
// block.
bool MemoryArena::MergeFollowing(uint16_t mcb) {
  Mcb h = ReadMcb(mcb);
  while (h.mark == 'M') {
    uint32_t next = uint32_t{mcb} + h.size + 1;
    if (next >= top_) return false;
    Mcb n = ReadMcb(static_cast<uint16_t>(next));
    if (!Valid(n)) return false;
    if (n.owner != 0) break;
    if (!FitsArena(mcb, h, n)) return false;
    h.size = static_cast<uint16_t>(h.size + n.size + 1);
    h.mark = n.mark;
    WriteMcb(mcb, h);
  }
  return true;
}

// Walks only as far as `mcb`, so damage behind it goes unnoticed. Stepping past `mcb` means no
// header sits there, which is a bad block and not a bad chain.
bool MemoryArena::InChain(uint16_t mcb, bool& damaged) const {
  damaged = false;
  uint32_t at = first_mcb_;
  for (;;) {
    if (at >= top_) {
      damaged = true;
      return false;
    }
    Mcb h = ReadMcb(static_cast<uint16_t>(at));
    if (!Valid(h)) {
      damaged = true;
      return false;
    }
    if (at == mcb) return true;
    if (at > mcb || h.mark == 'Z') return false;
    at += uint32_t{h.size} + 1;
  }
}

// The new header costs one paragraph: cutting 10 from a block of 11 leaves a free block of size 0.
// The rest inherits the old mark, as it may now end the chain.
void MemoryArena::Split(uint16_t mcb, uint16_t paragraphs) {
  Mcb h = ReadMcb(mcb);
  if (h.size <= paragraphs) return;
  auto rest = static_cast<uint16_t>(mcb + paragraphs + 1);
  memory_.Fill(Linear(rest), 16, 0);
  WriteMcb(rest, Mcb{h.mark, 0, static_cast<uint16_t>(h.size - paragraphs - 1)});
  h.mark = 'M';
  h.size = paragraphs;
  WriteMcb(mcb, h);
}

MemoryArena::Result MemoryArena::Allocate(uint16_t paragraphs, uint16_t owner) {
  uint32_t at = first_mcb_;
  uint16_t largest = 0;
  uint32_t chosen = 0;
  uint16_t chosen_size = 0;
  for (;;) {
    if (at >= top_) return Result{kErrArenaTrashed};
    auto mcb = static_cast<uint16_t>(at);
    if (!Valid(ReadMcb(mcb))) return Result{kErrArenaTrashed};
    if (ReadMcb(mcb).owner == 0 && !MergeFollowing(mcb)) return Result{kErrArenaTrashed};
    // Read again, because merging may have changed the size and mark.
    Mcb h = ReadMcb(mcb);
    if (h.owner == 0) {
      largest = std::max(largest, h.size);
      if (h.size >= paragraphs) {
        // Last fit lets each later match replace the earlier one; best fit keeps the lower of two
        // equal sizes.
        bool better = chosen == 0 || strategy_ == FitStrategy::kLast ||
                      (strategy_ == FitStrategy::kBest && h.size < chosen_size);
        if (better) {
          chosen = mcb;
          chosen_size = h.size;
        }
        if (strategy_ == FitStrategy::kFirst) break;
      }
    }
    if (h.mark == 'Z') break;
    at += uint32_t{h.size} + 1;
  }
  if (chosen == 0) return Result{kErrNoMemory, 0, largest};
  auto mcb = static_cast<uint16_t>(chosen);
  if (strategy_ == FitStrategy::kLast && chosen_size > paragraphs) {
    // Take the top end of the block, leaving the bottom free.
    auto low_size = static_cast<uint16_t>(chosen_size - paragraphs - 1);
    // With 100 paragraphs free and 30 wanted, 69 stay below, one holds the new header and 30 are
    // handed out.
    Split(mcb, low_size);
    mcb = static_cast<uint16_t>(mcb + low_size + 1);
  } else {
    Split(mcb, paragraphs);
  }
  Mcb h = ReadMcb(mcb);
  h.owner = owner;
  WriteMcb(mcb, h);
  memory_.Fill(Linear(mcb) + 8, 8, 0);
  return Result{0, static_cast<uint16_t>(mcb + 1), 0};
}

// Freeing a block that is already free succeeds too.
MemoryArena::Result MemoryArena::Free(uint16_t segment) {
  auto mcb = static_cast<uint16_t>(segment - 1);
  bool damaged = false;
  if (!InChain(mcb, damaged)) return Result{damaged ? kErrArenaTrashed : kErrInvalidBlock};
  Mcb h = ReadMcb(mcb);
  h.owner = 0;
  WriteMcb(mcb, h);
  return Result{};
}

MemoryArena::Result MemoryArena::Resize(uint16_t segment, uint16_t paragraphs) {
  auto mcb = static_cast<uint16_t>(segment - 1);
  bool damaged = false;
  if (!InChain(mcb, damaged)) return Result{damaged ? kErrArenaTrashed : kErrInvalidBlock};
  Mcb h = ReadMcb(mcb);
  uint16_t original = h.size;
  // Take in the free blocks behind, then give back what is not wanted.
  while (h.mark == 'M') {
    uint32_t next = uint32_t{mcb} + h.size + 1;
    if (next >= top_) return Result{kErrArenaTrashed};
    Mcb n = ReadMcb(static_cast<uint16_t>(next));
    if (!Valid(n)) return Result{kErrArenaTrashed};
    if (n.owner != 0) break;
    if (!FitsArena(mcb, h, n)) return Result{kErrArenaTrashed};
    h.size = static_cast<uint16_t>(h.size + n.size + 1);
    h.mark = n.mark;
    WriteMcb(mcb, h);
  }
  // On failure the block returns to its original size, and the free blocks it took in stay joined
  // as one behind it.
  if (paragraphs > h.size) {
    uint16_t available = h.size;
    Split(mcb, original);
    return Result{kErrNoMemory, 0, available};
  }
  Split(mcb, paragraphs);
  return Result{0, segment, 0};
}

// The oversized request makes Allocate walk the whole chain, merging on the way. A damaged chain
// gives error 7 with `largest` 0.
MemoryArena::Result MemoryArena::Largest() {
  Result r = Allocate(0xFFFF, 0);
  if (r.error == 0) {  // a free block of 65,535 paragraphs cannot exist below 1 MiB
    Free(r.segment);
    return Result{kErrNoMemory, 0, 0xFFFF};
  }
  return r;
}

// Stops silently at a damaged header; blocks behind it keep their owner.
void MemoryArena::FreeOwnedBy(uint16_t owner) {
  uint32_t at = first_mcb_;
  while (at < top_) {
    auto mcb = static_cast<uint16_t>(at);
    Mcb h = ReadMcb(mcb);
    if (!Valid(h)) return;
    if (h.owner == owner) {
      h.owner = 0;
      WriteMcb(mcb, h);
    }
    if (h.mark == 'Z') return;
    at += uint32_t{h.size} + 1;
  }
}

void MemoryArena::SetOwner(uint16_t segment, uint16_t owner) {
  auto mcb = static_cast<uint16_t>(segment - 1);
  Mcb h = ReadMcb(mcb);
  h.owner = owner;
  WriteMcb(mcb, h);
}

// Short names are padded with NULs; a name of 8 characters has no terminator.
void MemoryArena::SetName(uint16_t segment, std::string_view name) {
  uint32_t at = Linear(static_cast<uint16_t>(segment - 1)) + 8;
  for (size_t i = 0; i < 8; ++i)
    memory_.Write8(at + static_cast<uint32_t>(i), i < name.size() ? name[i] : 0);
}

uint16_t MemoryArena::OwnerOf(uint16_t segment) const {
  return ReadMcb(static_cast<uint16_t>(segment - 1)).owner;
}

uint16_t MemoryArena::SizeOf(uint16_t segment) const {
  return ReadMcb(static_cast<uint16_t>(segment - 1)).size;
}

}  // namespace pc::dos
