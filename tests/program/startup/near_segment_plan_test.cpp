// Memory sizing at start.
#include "startup/near_segment_plan.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(NearSegmentPlan, Cases) {
  const struct {
    uint16_t top, data, statics, limit;
    bool fits;
    uint16_t near_end;
    uint32_t sp;
  } cases[] = {
      // plenty of memory: the segment is capped at 64 KB
      {0xA000, 0x1000, 0x20, 4096, true, 0x2000, 0x10000},
      // a smaller near space limit caps the room above the static data
      {0xA000, 0x1000, 0x20, 2048, true, 0x1820, 0x8200},
      // just enough: 96 reserved at the top, 512 above the static data
      {0x1000 + 0x20 + 512 + 96, 0x1000, 0x20, 4096, true, 0x1220, 0x2200},
      // one paragraph short
      {0x1000 + 0x20 + 511 + 96, 0x1000, 0x20, 4096, false, 0, 0},
      // top of memory at or below the reserve
      {96, 0x10, 0x20, 4096, false, 0, 0},
      {0, 0x10, 0x20, 4096, false, 0, 0},
      // static data reaching the top
      {0x1000, 0x0FF0, 0x20, 4096, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto plan = PlanNearSegment(c.top, c.data, c.statics, c.limit);
    ASSERT_EQ(plan.has_value(), c.fits) << c.top;
    if (!plan) continue;
    EXPECT_EQ(plan->near_end, c.near_end) << c.top;
    EXPECT_EQ(plan->stack_pointer, c.sp) << c.top;
  }
}

}  // namespace
}  // namespace kesto
