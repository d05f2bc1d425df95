// The colour-form conversions against the tables they come from, and the CGA palette search.
#include "video/colour_conversion.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(ColourConversionTest, IrgbToSixtyFourColours) {
  const uint8_t expected[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (uint8_t i = 0; i < 16; ++i) {
    EXPECT_EQ(IrgbTo64(i), expected[i]) << int{i};
    // and back, for every one of the sixteen except dark grey, which reduces to light grey
    EXPECT_EQ(ReduceToIrgb(expected[i]), i == 8 ? 7 : i) << int{i};
  }
}

TEST(ColourConversionTest, ReductionOfOtherValues) {
  struct Case {
    uint8_t value, irgb;
  };
  for (const Case c : {Case{0x24, 12}, Case{0x12, 10}, Case{0x21, 1}, Case{0x10, 2}, Case{0x30, 6},
                       Case{0x3F, 15}, Case{0x27, 7}, Case{0x0F, 7}}) {
    EXPECT_EQ(ReduceToIrgb(c.value), c.irgb) << int{c.value};
  }
}

TEST(ColourConversionTest, ComponentsAndLevels) {
  struct Case {
    Rgb components;
    uint8_t value;
  };
  // 0-11 none, 12-31 one third, 32-51 two thirds, 52-63 both
  for (const Case c : {Case{{0, 0, 0}, 0x00}, Case{{11, 12, 31}, 0x18}, Case{{32, 51, 52}, 0x0F},
                       Case{{63, 0, 0}, 0x24}, Case{{42, 21, 0}, 0x14}, Case{{21, 63, 21}, 0x3A}}) {
    EXPECT_EQ(ComponentsTo64(c.components), c.value);
  }
  for (uint8_t v = 0; v < 64; ++v) {
    const Rgb c = ComponentsOf64(v);
    for (uint8_t k : c) EXPECT_TRUE(k == 0 || k == 21 || k == 42 || k == 63);
    EXPECT_EQ(ComponentsTo64(c), v);
    const Rgb levels = LevelsOf64(v);
    EXPECT_EQ(LevelsTo64(levels), v);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(levels[i] * 21, c[i]) << int{v};
  }
  // levels above 3 count as 3
  EXPECT_EQ(LevelsTo64(Rgb{3, 200, 1}), LevelsTo64(Rgb{3, 3, 1}));
  EXPECT_EQ(LevelsTo64(Rgb{3, 0, 0}), 0x24);
}

TEST(ColourConversionTest, ClosestCgaPalette) {
  struct Case {
    uint8_t colours[3];
    uint8_t palette;
  };
  for (const Case& c : {Case{{3, 5, 7}, 0}, Case{{2, 4, 6}, 1}, Case{{3, 4, 7}, 2},
                        Case{{11, 13, 15}, 3}, Case{{10, 12, 14}, 4}, Case{{11, 12, 15}, 5},
                        // two matches of palette 2 beat one of palette 0
                        Case{{3, 4, 1}, 2},
                        // ties go to the first
                        Case{{1, 1, 1}, 0}, Case{{11, 4, 7}, 2}, Case{{3, 12, 15}, 5}}) {
    EXPECT_EQ(ClosestCgaPalette(c.colours), c.palette);
  }
}

}  // namespace
}  // namespace kesto
