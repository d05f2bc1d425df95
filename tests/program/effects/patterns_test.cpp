// Every transition pattern run against a recorder over rectangles of many shapes: each unit of
// the rectangle ends up copied from its own image row, nothing outside it is touched, the step
// counts and the step time's divisor are those of the pattern, the dissolve copies each unit
// exactly once, and edge lines come before every step but the last.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "effects/effect_context.h"
#include "effects/patterns.h"

namespace kesto {
namespace {

struct Line {
  int32_t xa, ya, xb, yb;
  uint32_t step;  // steps taken before it was drawn
  bool operator==(const Line&) const = default;
};

// Two screen pixels per column, so pixel and column numbers differ.
class Recorder : public EffectPrimitives {
 public:
  explicit Recorder(EffectRect r)
      : rect(r),
        width(r.x2 - r.x1 + 1),
        height(r.y2 - r.y1 + 1),
        copies(static_cast<size_t>(width * height)),
        source(static_cast<size_t>(width * height), -1) {}

  void Begin(uint32_t n) override {
    ++begins;
    begin_steps = n;
  }
  void Step() override { ++steps; }
  void CopyRow(int32_t xa, int32_t y, int32_t xb, int32_t stride, int32_t source_y) override {
    for (int32_t x = xa; x <= xb; x += stride) {
      if (x < rect.x1 || x > rect.x2 || y < rect.y1 || y > rect.y2) {
        ++outside;
        continue;
      }
      const size_t at = static_cast<size_t>((y - rect.y1) * width + (x - rect.x1));
      ++copies[at];
      source[at] = source_y;
    }
  }
  int32_t FirstPixel(int32_t x) override { return 2 * x; }
  int32_t LastPixel(int32_t x) override { return 2 * x + 1; }
  void Line(int32_t xa, int32_t ya, int32_t xb, int32_t yb) override {
    lines.push_back({xa, ya, xb, yb, steps});
  }

  EffectRect rect;
  int32_t width, height;
  std::vector<int> copies;
  std::vector<int32_t> source;  // the image row last copied onto each unit
  int outside = 0, begins = 0;
  uint32_t begin_steps = 0, steps = 0;
  std::vector<struct Line> lines;
};

struct Counts {
  uint32_t steps, begin;
};

// The steps each pattern takes and the count its step time is divided by, for W + 1 columns
// and H + 1 rows.
Counts Expected(int effect, int32_t W, int32_t H) {
  const uint32_t w = static_cast<uint32_t>(W + 1), h = static_cast<uint32_t>(H + 1);
  const uint32_t half_w = w / 2, half_h = h / 2;
  const uint32_t box = static_cast<uint32_t>(std::min(H / 2, W / 2)) + 1;
  switch (effect) {
    case 1:
    case 2:
    case 5:
    case 25:
      return {w, w};
    case 3:
    case 4:
      return {half_w + 1, half_w + 1};
    case 6:
    case 7:
      return {2 * w, 2 * w};
    case 8:
      return {std::max(half_w, 1u), half_w + 1};
    case 9:
    case 10:
    case 19:
      return {h, h};
    case 11:
    case 12:
      return {static_cast<uint32_t>(H / 2) + 1, static_cast<uint32_t>(H / 2) + 1};
    case 13:
      return {(h + 1) / 2, std::max(half_h, 1u)};
    case 14:
      return {std::max(half_h, 1u), std::max(half_h, 1u)};
    case 15:
    case 17:
      return {2 * h, 2 * h};
    case 16:
      return {4 * half_h + 2, w + h};
    case 18:
      return {2 * h, w + h};
    case 20:
      return {w * h - 1, w * h};
    case 21:
      return {w + h + 1, w + h + 2};
    case 22:
    case 23:
      return {box, box};
    case 24:
      return {2 * (w + h), 2 * (w + h)};
    default:
      return {0, 0};
  }
}

const std::pair<int32_t, int32_t> kSizes[] = {{1, 1},  {1, 7},   {7, 1},   {2, 2},   {5, 3},
                                              {3, 5},  {8, 8},   {40, 25}, {41, 26}, {10, 30},
                                              {33, 2}, {64, 17}, {2, 40}};

TEST(EffectPatternsTest, EveryPatternRevealsTheWholeRectangleInItsSteps) {
  for (int effect = kFirstPattern; effect <= kLastPattern; ++effect) {
    for (const auto& [columns, rows] : kSizes) {
      const EffectRect rect{3, 5, 3 + columns - 1, 5 + rows - 1};
      Recorder r(rect);
      EffectContext c(r, rect, false, 7, 9);
      ASSERT_TRUE(RunPattern(effect, c));
      const std::string what = "effect " + std::to_string(effect) + " " + std::to_string(columns) +
                               "x" + std::to_string(rows);
      const Counts want = Expected(effect, columns - 1, rows - 1);
      EXPECT_EQ(r.steps, want.steps) << what;
      EXPECT_EQ(r.begins, 1) << what;
      EXPECT_EQ(r.begin_steps, want.begin) << what;
      EXPECT_EQ(r.outside, 0) << what;
      EXPECT_EQ(c.refused(), 0u) << what;
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
          const size_t at = static_cast<size_t>(y * columns + x);
          ASSERT_GT(r.copies[at], 0) << what << " misses " << x << "," << y;
          ASSERT_EQ(r.source[at], rect.y1 + y) << what << " at " << x << "," << y;
          if (effect == 20) {
            ASSERT_EQ(r.copies[at], 1) << what << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(EffectPatternsTest, OtherNumbersAreNoPattern) {
  const EffectRect rect{0, 0, 3, 3};
  Recorder r(rect);
  EffectContext c(r, rect, false, 0, 0);
  for (int effect : {0, 26, -1, 65536}) EXPECT_FALSE(RunPattern(effect, c));
  EXPECT_EQ(r.begins, 0);
}

TEST(EffectPatternsTest, TheDissolveOfAWholeLowResolutionScreenCopiesEachUnitOnce) {
  // 320 x 200 units: a 17-bit register (9 bits of column, 8 of row)
  const EffectRect rect{0, 0, 319, 199};
  Recorder r(rect);
  EffectContext c(r, rect, false, 0, 0);
  RunDissolve(c);
  for (int n : r.copies) ASSERT_EQ(n, 1);
  EXPECT_EQ(r.steps, 64000u - 1);
}

TEST(EffectPatternsTest, DissolveRegistersOfUpToTwentyBitsRunThroughEveryState) {
  for (int n = 1; n <= 20; ++n) {
    const uint32_t taps = DissolveTaps(n);
    uint32_t s = 1, period = 0;
    do {
      const bool out = (s & 1) != 0;
      s >>= 1;
      if (out) s ^= taps;
      ++period;
    } while (s != 1 && period <= (1u << n));
    EXPECT_EQ(period, (1u << n) - 1) << n << " bits";
  }
}

// Edge lines of the patterns that draw them, for a rectangle of 6 columns and 5 rows at
// (3, 5): (pixel line, steps taken before it).
TEST(EffectPatternsTest, EdgeLinesRunAheadOfTheRevealedPart) {
  const EffectRect rect{3, 5, 8, 9};
  struct Case {
    int effect;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {1,
       {{8, 5, 8, 9, 0},
        {10, 5, 10, 9, 1},
        {12, 5, 12, 9, 2},
        {14, 5, 14, 9, 3},
        {16, 5, 16, 9, 4}}},
      {2,
       {{15, 5, 15, 9, 0}, {13, 5, 13, 9, 1}, {11, 5, 11, 9, 2}, {9, 5, 9, 9, 3}, {7, 5, 7, 9, 4}}},
      {3,
       {{8, 5, 8, 9, 0},
        {15, 5, 15, 9, 0},
        {10, 5, 10, 9, 1},
        {13, 5, 13, 9, 1},
        {12, 5, 12, 9, 2},
        {11, 5, 11, 9, 2}}},
      {9, {{6, 8, 17, 8, 0}, {6, 7, 17, 7, 1}, {6, 6, 17, 6, 2}, {6, 5, 17, 5, 3}}},
      {10, {{6, 6, 17, 6, 0}, {6, 7, 17, 7, 1}, {6, 8, 17, 8, 2}, {6, 9, 17, 9, 3}}},
      {11, {{6, 6, 17, 6, 0}, {6, 8, 17, 8, 0}, {6, 7, 17, 7, 1}, {6, 7, 17, 7, 1}}},
      {12, {{6, 6, 17, 6, 0}, {6, 8, 17, 8, 0}, {6, 5, 17, 5, 1}, {6, 9, 17, 9, 1}}},
      // the box opening from the centre: rings at insets 1 and 0 before its last step
      {22,
       {{8, 6, 15, 6, 0},
        {8, 8, 15, 8, 0},
        {8, 6, 8, 8, 0},
        {15, 6, 15, 8, 0},
        {6, 5, 17, 5, 1},
        {6, 9, 17, 9, 1},
        {6, 5, 6, 9, 1},
        {17, 5, 17, 9, 1}}},
      {5, {}},
      {20, {}},
  };
  for (const Case& k : cases) {
    Recorder r(rect);
    EffectContext c(r, rect, true, 0, 0);
    RunPattern(k.effect, c);
    ASSERT_EQ(r.lines.size(), k.lines.size()) << "effect " << k.effect;
    for (size_t i = 0; i < k.lines.size(); ++i)
      EXPECT_EQ(r.lines[i], k.lines[i]) << "effect " << k.effect << " line " << i;
    // and without the flag, none
    Recorder off(rect);
    EffectContext plain(off, rect, false, 0, 0);
    RunPattern(k.effect, plain);
    EXPECT_TRUE(off.lines.empty()) << "effect " << k.effect;
  }
}

}  // namespace
}  // namespace kesto
