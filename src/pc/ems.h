// The expanded memory driver of the virtual PC (LIM EMS 4.0): a small driver segment with a
// character device header named "EMMXXXX0" whose int 67h entry jumps to the native service,
// and a 64 KB page frame of four 16 KB windows at D000h. Logical pages live in host memory
// while they are not mapped; a mapped page lives in the frame itself, so the frame and every
// move (function 57h) see the same bytes. Mapping copies a page out of and into the frame; a
// page shown in two windows at once is copied into the second, not shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pc/far_ptr.h"
#include "pc/regs.h"

namespace pc {

class Machine;

// Status codes the driver returns in AH.
namespace ems_status {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kInvalidHandle = 0x83;
inline constexpr uint8_t kUndefinedFunction = 0x84;
inline constexpr uint8_t kOutOfHandles = 0x85;
inline constexpr uint8_t kMapContextSaved = 0x86;
inline constexpr uint8_t kMoreThanTotal = 0x87;
inline constexpr uint8_t kMoreThanFree = 0x88;
inline constexpr uint8_t kZeroPages = 0x89;
inline constexpr uint8_t kLogicalPageRange = 0x8A;
inline constexpr uint8_t kPhysicalPageRange = 0x8B;
inline constexpr uint8_t kContextAlreadySaved = 0x8D;
inline constexpr uint8_t kNoSavedContext = 0x8E;
inline constexpr uint8_t kUndefinedSubfunction = 0x8F;
inline constexpr uint8_t kMoveOverlapped = 0x92;
inline constexpr uint8_t kRegionBeyondHandle = 0x93;
inline constexpr uint8_t kRegionsOverlapFrame = 0x94;
inline constexpr uint8_t kOffsetBeyondPage = 0x95;
inline constexpr uint8_t kRegionTooLong = 0x96;
inline constexpr uint8_t kExchangeOverlap = 0x97;
inline constexpr uint8_t kUndefinedMemoryType = 0x98;
inline constexpr uint8_t kBadMapContents = 0xA3;
inline constexpr uint8_t kWrapsAroundMegabyte = 0xA2;
}  // namespace ems_status

class Ems {
 public:
  static constexpr uint16_t kDriverSegment = 0x00F0;  // below the DOS arena, like a device driver
  static constexpr uint16_t kNameOffset = 0x000A;
  static constexpr uint16_t kEntryOffset = 0x0012;
  static constexpr uint16_t kFrameSegment = 0xD000;
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr int kPhysicalPages = 4;
  static constexpr int kHandles = 64;  // handle 0 belongs to the system and starts empty
  static constexpr uint8_t kVersion = 0x40;
  static constexpr uint32_t kMaxKb = 32768;  // what LIM EMS 4.0 can address
  // Bytes of the map that function 4Eh gets and sets: handle and logical page per window.
  static constexpr uint8_t kMapBytes = kPhysicalPages * 4;

  // Builds the driver segment and points int 67h at it.
  Ems(Machine& machine, uint32_t size_kb);
  ~Ems();
  Ems(const Ems&) = delete;
  Ems& operator=(const Ems&) = delete;

  uint16_t total_pages() const { return total_pages_; }
  uint16_t FreePages() const;

  // int 67h as the driver's entry runs it.
  void Service(Regs& regs);

 private:
  using Page = std::unique_ptr<uint8_t[]>;  // null until written: reads as zero
  struct Handle {
    bool used = false;
    std::vector<Page> pages;
    bool context_saved = false;
    std::array<uint32_t, kPhysicalPages> saved_map{};
  };
  // What a window shows: a handle's logical page, or nothing (kUnmapped).
  static constexpr uint32_t kUnmapped = 0xFFFFFFFF;
  static uint32_t Mapping(uint16_t handle, uint16_t page) { return uint32_t{handle} << 16 | page; }
  // One region of a move or exchange.
  struct Region {
    uint8_t type = 0;  // 0 conventional, 1 expanded
    uint16_t handle = 0;
    uint16_t offset = 0;
    uint16_t segment_or_page = 0;
    uint32_t linear = 0;  // conventional: where it starts
    uint32_t start = 0;   // expanded: byte offset in the handle's pages
  };

  Handle* Find(uint16_t handle);
  static uint32_t FrameLinear(int window) {
    return (uint32_t{kFrameSegment} << 4) + static_cast<uint32_t>(window) * kPageBytes;
  }
  int WindowOf(uint32_t mapping) const;
  // Puts `mapping` in window `window`, writing the page it showed back to its handle.
  void MapWindow(int window, uint32_t mapping);
  // Bytes of a handle's pages from byte offset `start`, wherever each page lives now.
  void ReadExpanded(uint16_t handle, uint32_t start, std::span<uint8_t> out);
  void WriteExpanded(uint16_t handle, uint32_t start, std::span<const uint8_t> in);

  void Allocate(Regs& regs);
  void MapPage(Regs& regs);
  void MapMultiple(Regs& regs);
  void Deallocate(Regs& regs);
  void SaveContext(Regs& regs, bool save);
  void AllHandlePages(Regs& regs);
  void PageMap(Regs& regs);
  void Reallocate(Regs& regs);
  void MoveOrExchange(Regs& regs);
  uint8_t ReadRegion(uint32_t at, uint32_t length, Region& region);
  void MappableArray(Regs& regs);

  Machine& machine_;
  uint16_t total_pages_;
  std::array<Handle, kHandles> handles_{};
  std::array<uint32_t, kPhysicalPages> windows_{};
};

}  // namespace pc
