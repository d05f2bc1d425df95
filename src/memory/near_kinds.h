// Kind codes of typed near blocks: the element size of each kind and the head layout of a
// block. The kind says which elements are handles or owned blocks, so one call can close,
// free, copy or trim a whole tree.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

// Named kinds; the other codes below kKindCount hold plain values of their element size.
enum NearKind : uint16_t {
  kKindText = 0,       // character string
  kKindLong = 1,       // 32-bit values
  kKindShort = 3,      // 16-bit signed values
  kKindUShort = 4,     // 16-bit unsigned values
  kKindBytes = 6,      // plain byte buffer
  kKindRecords8 = 7,   // 8-byte records
  kKindOwnedList = 8,  // near pointers to owned blocks
  kKindFarAddress = 16,
  kKindFarAddressList = 22,  // far addresses of opened handles
  kKindHandleList = 24,      // memory handles
  kKindImage = 32,           // image record: handle in word 0, owned near pointer in word 7
  kKindFont = 33,            // record with handles in words 0 and 1
  kKindAnimation = 34,       // record with a handle in word 2 and an owned near pointer in word 3
  kKindAnimationFrame = 35,  // 16-byte record owning nothing
  kKindImageList = 36,       // near pointers to owned image records (37, 38: other owned lists)
  kKindOwnedList37 = 37,
  kKindOwnedList38 = 38,
  kKindCgaPalette = 39,
  kKindPaletteIrgb = 40,
  kKindPalette64 = 41,
  kKindPalette16 = 42,
  kKindPalette256 = 43,
  kKindColour = 44,
};

inline constexpr uint16_t kKindCount = 45;

inline constexpr std::array<uint8_t, kKindCount> kElementSizes = {
    1,  4,  4,  2,
    2,  1,  1,  8,
    2,  // 0-8
    2,  2,  2,  2,
    2,  2,  2,  // 9-15
    4,  4,  4,  4,
    4,  4,  4,  4,  // 16-23
    2,              // 24
    0,  0,  0,  0,
    0,  0,  0,       // 25-31 unused
    20, 22, 16, 16,  // 32-35
    2,  2,  2,  2,   // 36-39
    16, 16, 48, 0 /* 768 below */,
    3,  // 40-44
};

// Element bytes of a kind; codes past the table have size 0.
constexpr uint16_t ElementSize(uint16_t kind) {
  if (kind == kKindPalette256) return 768;
  return kind < kKindCount ? kElementSizes[kind] : 0;
}

// The five-word head before a block's data; a block is named by the address of its data.
namespace near_head {
inline constexpr uint16_t kSize = 10;
inline constexpr uint16_t kLink = 0;  // own head address while in use; next free block while free
inline constexpr uint16_t kCapacity = 2;  // bytes of data space, even
inline constexpr uint16_t kCount = 4;     // elements
inline constexpr uint16_t kFlags = 6;
inline constexpr uint16_t kKind = 8;
}  // namespace near_head

// Head flags.
inline constexpr uint16_t kNearOwnsContents = 0x0001;
inline constexpr uint16_t kNearHeapBlock = 0x0006;  // bits 1 and 2, set by allocation

// A near pointer of this value held in a variable or list is borrowed, not owned.
inline constexpr uint16_t kNearBorrowed = 0xFFFF;

}  // namespace kesto
