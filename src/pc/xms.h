// The extended memory driver of the virtual PC (XMS 3.0): found through the multiplex
// interrupt (AX=4300h answers AL=80h, AX=4310h gives the entry point in ES:BX) and called far
// at its entry point with the function number in AH. Extended memory blocks live in host
// memory; the amount comes from the machine profile.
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

// Error codes the driver returns in BL.
namespace xms_error {
inline constexpr uint8_t kNotImplemented = 0x80;
inline constexpr uint8_t kNoHma = 0x90;
inline constexpr uint8_t kHmaInUse = 0x91;
inline constexpr uint8_t kHmaNotAllocated = 0x93;
inline constexpr uint8_t kA20StillEnabled = 0x94;
inline constexpr uint8_t kOutOfMemory = 0xA0;
inline constexpr uint8_t kOutOfHandles = 0xA1;
inline constexpr uint8_t kInvalidHandle = 0xA2;
inline constexpr uint8_t kInvalidSourceHandle = 0xA3;
inline constexpr uint8_t kInvalidSourceOffset = 0xA4;
inline constexpr uint8_t kInvalidDestinationHandle = 0xA5;
inline constexpr uint8_t kInvalidDestinationOffset = 0xA6;
inline constexpr uint8_t kInvalidLength = 0xA7;
inline constexpr uint8_t kNotLocked = 0xAA;
inline constexpr uint8_t kLocked = 0xAB;
inline constexpr uint8_t kLockOverflow = 0xAC;
}  // namespace xms_error

class Xms {
 public:
  static constexpr uint16_t kVersion = 0x0300;   // XMS 3.00, BCD
  static constexpr uint16_t kRevision = 0x0100;  // the driver's own revision
  static constexpr int kHandles = 32;
  // Linear address of the first byte of extended memory above the high memory area, which
  // locked blocks report.
  static constexpr uint32_t kExtendedBase = 0x110000;

  // Hooks the multiplex interrupt in front of its present handler.
  Xms(Machine& machine, uint32_t size_kb);
  ~Xms();
  Xms(const Xms&) = delete;
  Xms& operator=(const Xms&) = delete;

  FarPtr entry() const { return entry_; }
  uint32_t size_kb() const { return size_kb_; }
  uint32_t FreeKb() const;
  uint32_t LargestFreeKb() const;
  int FreeHandles() const;

  // The services, as the entry point and the multiplex hook run them.
  void Call(Regs& regs);
  void Multiplex(Regs& regs);

 private:
  static constexpr uint32_t kChunkBytes = 0x10000;
  struct Block {
    bool used = false;
    uint32_t start_kb = 0;
    uint32_t size_kb = 0;
    uint8_t locks = 0;
    // Host memory in 64 KB chunks, made when first written; unwritten chunks read as zero.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
  };
  // One side of a move: a block (handle != 0) or conventional memory.
  struct Side {
    uint16_t handle = 0;
    uint32_t offset = 0;  // byte offset in the block, or a segment:offset pair
  };

  Block* Find(uint16_t handle);
  const Block* Find(uint16_t handle) const;
  // First fit in the address space, ignoring `ignore` (a block being resized).
  std::optional<uint32_t> Place(uint32_t size_kb, const Block* ignore) const;
  bool Resize(Block& block, uint32_t size_kb);
  void ReadBlock(const Block& block, uint32_t offset, std::span<uint8_t> out) const;
  void WriteBlock(Block& block, uint32_t offset, std::span<const uint8_t> in);

  // The functions; each sets AX (1 success, 0 failure) and BL.
  void Allocate(Regs& regs, uint32_t size_kb);
  void Free(Regs& regs);
  void Move(Regs& regs);
  void Lock(Regs& regs);
  void Unlock(Regs& regs);
  void Reallocate(Regs& regs, uint32_t size_kb);
  static void Fail(Regs& regs, uint8_t error);
  static void Succeed(Regs& regs);

  Machine& machine_;
  uint32_t size_kb_;
  FarPtr entry_{};
  FarPtr previous_multiplex_{};
  bool hma_in_use_ = false;
  std::array<Block, kHandles> blocks_{};
};

}  // namespace pc
