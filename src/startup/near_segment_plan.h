// Memory sizing at start: where the near segment (static data, near heap and stack) ends, from
// the top of memory that DOS gives the program.
#pragma once

#include <cstdint>
#include <optional>

namespace kesto {

// Layout constants of the near segment, in paragraphs unless named otherwise.
inline constexpr uint16_t kTopReserve = 96;
inline constexpr uint16_t kMinimumNearSpace = 512;
inline constexpr uint16_t kDefaultNearSpaceLimit = 4096;
inline constexpr uint16_t kStackReserveBytes = 512;

// Where the near segment goes, from the top of memory the PSP gives.
struct NearSegmentPlan {
  uint16_t near_end = 0;       // first paragraph past the segment
  uint32_t stack_pointer = 0;  // bytes from the segment start to its end (at most 65536)
};
std::optional<NearSegmentPlan> PlanNearSegment(uint16_t top_of_memory, uint16_t data_segment,
                                               uint16_t static_paragraphs,
                                               uint16_t near_space_limit);

}  // namespace kesto
