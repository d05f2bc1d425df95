// The XMS store: one extended memory block from the XMS driver, found through the multiplex
// interrupt, holds the evicted handles; moves go through the driver's entry point with a move
// record in the data segment.
#pragma once

#include <cstdint>

#include "memory/swap_store.h"
#include "pc/far_ptr.h"

namespace pc {
struct Regs;
}

namespace kesto {

class DataSegment;

class XmsStore final : public SwapStore {
 public:
  XmsStore(HandleManager& handles, DataSegment& data)
      : SwapStore(handles, StoreId::kXms, "XMS"), data_(data) {}

  // Finds the driver and allocates a block of all the free extended memory.
  void Init() override;
  // xmsmax: a byte count, or a negative one counting back from what is available.
  void SetLimit(uint32_t bytes) override;
  void ShutDown() override;

  bool WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) override;
  void ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) override;
  uint32_t SegmentBytes(uint32_t size) const override { return size + (size & 1); }

  uint16_t block() const { return block_; }

 private:
  // Calls the driver with function `function`; gives its registers back.
  pc::Regs Call(uint8_t function, pc::Regs regs);
  // The driver's free memory in KB (function 08h, DX), 0 on failure.
  uint32_t FreeKb();
  void Move(uint32_t count, uint16_t from_handle, uint32_t from, uint16_t to_handle, uint32_t to);

  DataSegment& data_;
  pc::FarPtr entry_{};
  uint16_t block_ = 0;  // the block's XMS handle, 0 = none
};

}  // namespace kesto
