// Memory sizing: the near segment from the top of memory, the static data and the limits.
#include "startup/near_segment_plan.h"

#include <algorithm>

namespace kesto {

std::optional<NearSegmentPlan> PlanNearSegment(uint16_t top_of_memory, uint16_t data_segment,
                                               uint16_t static_paragraphs,
                                               uint16_t near_space_limit) {
  uint32_t top = top_of_memory;
  if (top <= kTopReserve) return std::nullopt;
  top -= kTopReserve;
  // 4096 paragraphs are 64 KB, the reach of a 16-bit offset. The sums are kept in 32 bits so that
  // they cannot wrap.
  top = std::min<uint32_t>(top, uint32_t{data_segment} + 4096);
  const uint32_t static_end = uint32_t{data_segment} + static_paragraphs;
  if (static_end >= top) return std::nullopt;
  uint32_t room = top - static_end;
  if (room < kMinimumNearSpace) return std::nullopt;
  // A limit below 512 counts as 512. With ample memory, data at 1000h, 200h static paragraphs and
  // a limit of 1024, near_end is 1600h and stack_pointer 24576.
  room = std::min<uint32_t>(room, std::max<uint16_t>(near_space_limit, kMinimumNearSpace));
  NearSegmentPlan plan;
  plan.near_end = static_cast<uint16_t>(static_end + room);
  plan.stack_pointer = (plan.near_end - uint32_t{data_segment}) * 16;
  return plan;
}

}  // namespace kesto
