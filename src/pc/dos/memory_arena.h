// The DOS memory arena: a chain of memory control blocks in emulated memory. Each block is
// preceded by a one-paragraph header: mark "M" (more follow) or "Z" (last), owner PSP (0 =
// free), size in paragraphs, and the owner's program name at offset 8.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/memory.h"

namespace pc::dos {

// DOS error codes used across the kernel.
inline constexpr uint16_t kErrInvalidFunction = 1;
inline constexpr uint16_t kErrFileNotFound = 2;
inline constexpr uint16_t kErrPathNotFound = 3;
inline constexpr uint16_t kErrTooManyOpenFiles = 4;
inline constexpr uint16_t kErrAccessDenied = 5;
inline constexpr uint16_t kErrInvalidHandle = 6;
inline constexpr uint16_t kErrArenaTrashed = 7;
inline constexpr uint16_t kErrNoMemory = 8;
inline constexpr uint16_t kErrInvalidBlock = 9;
inline constexpr uint16_t kErrBadEnvironment = 10;
inline constexpr uint16_t kErrBadFormat = 11;
inline constexpr uint16_t kErrInvalidAccess = 12;
inline constexpr uint16_t kErrInvalidData = 13;
inline constexpr uint16_t kErrInvalidDrive = 15;
inline constexpr uint16_t kErrCurrentDirectory = 16;
inline constexpr uint16_t kErrNotSameDevice = 17;
inline constexpr uint16_t kErrNoMoreFiles = 18;
inline constexpr uint16_t kErrFileExists = 80;

enum class FitStrategy : uint8_t { kFirst = 0, kBest = 1, kLast = 2 };

class MemoryArena {
 public:
  // The chain's first header is at `first_mcb`; the arena ends at segment `top` (exclusive).
  MemoryArena(Memory& memory, uint16_t first_mcb, uint16_t top);

  // Writes one free block spanning the arena.
  void Reset();

  struct Result {
    uint16_t error = 0;    // 0, 7 (chain damaged), 8 (no memory) or 9 (bad block)
    uint16_t segment = 0;  // the block's first segment (allocation)
    uint16_t largest = 0;  // on error 8: the largest size that would have succeeded
  };
  // Function 48h: a block of `paragraphs` for `owner`.
  Result Allocate(uint16_t paragraphs, uint16_t owner);
  // Function 49h: frees the block at `segment`.
  Result Free(uint16_t segment);
  // Function 4Ah: resizes the block at `segment` in place.
  Result Resize(uint16_t segment, uint16_t paragraphs);
  // The largest free block after merging free neighbours (48h with BX=FFFFh).
  Result Largest();

  // Frees every block owned by `owner` (process termination).
  void FreeOwnedBy(uint16_t owner);
  // Sets a block's owner and the name shown in its header (up to 8 characters).
  void SetOwner(uint16_t segment, uint16_t owner);
  void SetName(uint16_t segment, std::string_view name);
  uint16_t OwnerOf(uint16_t segment) const;
  uint16_t SizeOf(uint16_t segment) const;  // paragraphs

  FitStrategy strategy() const { return strategy_; }
  void set_strategy(FitStrategy s) { strategy_ = s; }

  uint16_t first_mcb() const { return first_mcb_; }
  uint16_t top() const { return top_; }

  // Header fields.
  struct Mcb {
    uint8_t mark = 0;
    uint16_t owner = 0;
    uint16_t size = 0;
  };
  Mcb ReadMcb(uint16_t mcb) const;
  void WriteMcb(uint16_t mcb, const Mcb& header);

 private:
  bool Valid(const Mcb& h) const { return h.mark == 'M' || h.mark == 'Z'; }
  // Whether the block at `mcb` joined with the next one, `next`, still ends inside the arena:
  // headers the program overwrote may claim sizes that would wrap around.
  bool FitsArena(uint16_t mcb, const Mcb& h, const Mcb& next) const {
    return uint32_t{mcb} + 1 + h.size + 1 + next.size <= top_;
  }
  // Joins the free blocks that follow `mcb` (itself free) into it. False if the chain is bad.
  bool MergeFollowing(uint16_t mcb);
  // Whether the header at `mcb` is a block of the chain; sets `damaged` on a bad chain.
  bool InChain(uint16_t mcb, bool& damaged) const;
  // Splits `paragraphs` off the front of the block at `mcb`; the rest becomes a free block.
  void Split(uint16_t mcb, uint16_t paragraphs);

  Memory& memory_;
  uint16_t first_mcb_;
  uint16_t top_;
  FitStrategy strategy_ = FitStrategy::kFirst;
};

}  // namespace pc::dos
