// The far arena: conventional memory above the interpreter's own block, kept as the DOS
// memory arena's chain of memory control blocks and walked here directly. Blocks come in
// whole paragraphs, start at offset 0 of their segment and carry the interpreter's owner word.
#pragma once

#include <cstdint>

namespace pc {
class Memory;
}

namespace kesto {

class FarArena {
 public:
  explicit FarArena(pc::Memory& memory) : memory_(memory) {}

  // The arena begins with the block header at `first_mcb`; blocks taken belong to `owner`.
  void Place(uint16_t first_mcb, uint16_t owner);
  bool placed() const { return first_mcb_ != 0; }

  // First fit: the segment of a new block of `paragraphs`, 0 when none is free.
  uint16_t FarAlloc(uint16_t paragraphs);
  // Frees the block at `segment` (segments below 40h are ignored) and merges free neighbours.
  void FarFree(uint16_t segment);
  // Re-places the block at `segment` with `paragraphs` (0 = its current size), first fit,
  // keeping its contents; `segment` follows the block. When no block is large enough the
  // block keeps its old size (perhaps lower down) and the result is false.
  bool FarResize(uint16_t& segment, uint16_t paragraphs);
  // Merges neighbouring free blocks; the size of the largest free block.
  uint16_t FarLargest();

  // Paragraphs of the block at `segment`.
  uint16_t SizeOf(uint16_t segment) const;
  uint16_t owner() const { return owner_; }
  uint16_t first_mcb() const { return first_mcb_; }
  // The highest segment ever handed out.
  uint16_t highest_segment() const { return highest_; }

 private:
  struct Header {
    uint8_t mark = 0;
    uint16_t owner = 0;
    uint16_t size = 0;
  };
  Header Read(uint16_t mcb) const;
  void Write(uint16_t mcb, const Header& h);
  // The header after `mcb`, or 0 at the end of the chain (or on a damaged chain).
  uint16_t Next(uint16_t mcb, const Header& h) const;
  // Joins the free blocks that follow the free block at `mcb` into it.
  void MergeFollowing(uint16_t mcb, Header& h);
  // The first free header of at least `paragraphs`, 0 if none.
  uint16_t FirstFit(uint16_t paragraphs);
  // Takes `paragraphs` from the front of the free block at `mcb`, splitting off the rest.
  uint16_t Claim(uint16_t mcb, uint16_t paragraphs);

  pc::Memory& memory_;
  uint16_t first_mcb_ = 0;
  uint16_t owner_ = 0;
  uint16_t highest_ = 0;
};

}  // namespace kesto
