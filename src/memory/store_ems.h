// The EMS store: one handle of expanded memory pages from the EMS driver (found by the device
// name at its interrupt vector's segment) holds the evicted handles; moves go through the
// driver's move function with a move record in the data segment.
#pragma once

#include <cstdint>

#include "memory/swap_store.h"
#include "pc/far_ptr.h"

namespace pc {
struct Regs;
}

namespace kesto {

class DataSegment;

class EmsStore final : public SwapStore {
 public:
  static constexpr uint32_t kPageBytes = 16384;

  EmsStore(HandleManager& handles, DataSegment& data)
      : SwapStore(handles, StoreId::kEms, "EMS"), data_(data) {}

  // Finds a LIM 4.0 driver and allocates all its free pages.
  void Init() override;
  // emsmax: a positive byte count; the pages stay as they are, so the limit stays within them.
  void SetLimit(uint32_t bytes) override;
  void ShutDown() override;

  bool WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) override;
  void ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) override;

  uint16_t ems_handle() const { return ems_handle_; }
  bool has_handle() const { return has_handle_; }
  uint16_t page_frame() const { return page_frame_; }

 private:
  pc::Regs Call(uint8_t function, pc::Regs regs);
  void Move(uint32_t count, bool to_expanded, pc::FarPtr conventional, uint32_t offset);

  DataSegment& data_;
  uint16_t page_frame_ = 0;
  uint16_t ems_handle_ = 0;
  bool has_handle_ = false;
  uint32_t pages_ = 0;
};

}  // namespace kesto
