// Fast reads of the data segment's bytes for the scanners: the segment lies in conventional
// memory, so its 64 KB are plain RAM, indexed by 16-bit near offsets. Writes still go through
// the data segment view.
#pragma once

#include <cstdint>

#include "memory/data_segment.h"

namespace kesto {

class SegmentBytes {
 public:
  explicit SegmentBytes(const DataSegment& ds) : base_(ds.memory().Raw() + ds.Linear(0)) {}
  uint8_t Read8(uint16_t offset) const { return base_[offset]; }

 private:
  const uint8_t* base_;
};

}  // namespace kesto
