// Placing and scaling the display's picture in software: aspect and whole steps, the changed
// region, and scaled pixels.
#include "host/picture_scaler.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using pc::video::Frame;
using pc::video::PackRgba;

TEST(PictureScaler, PlacementKeepsTheAspectInWholeSteps) {
  struct Case {
    int w, h;
    double aspect;
    int out_w, out_h;
    Rect want;
  };
  const Case cases[] = {
      {320, 200, 1.2, 640, 480, {0, 0, 640, 480}},        // 4:3, twice
      {320, 200, 1.2, 1000, 700, {180, 110, 640, 480}},   // whole steps only, centred
      {720, 400, 1.35, 720, 540, {0, 0, 720, 540}},       // text with 9-dot cells
      {640, 480, 1.0, 1920, 1080, {320, 60, 1280, 960}},  // twice, not 2.25 times
      {640, 480, 1.0, 320, 200, {26, 0, 267, 200}},       // smaller than the picture: fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.out_w << "x" << c.out_h);
    EXPECT_EQ(PlacePicture(c.w, c.h, c.aspect, c.out_w, c.out_h), c.want);
  }
  EXPECT_TRUE(PlacePicture(0, 0, 1.0, 100, 100).empty());
}

Frame Checker(int w, int h) {
  Frame f;
  f.width = w;
  f.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.rgba.push_back((x + y) % 2 ? PackRgba(255, 0, 0) : PackRgba(0, 0, 255));
  return f;
}

TEST(PictureScaler, ChangedRegionBoundsTheDifferences) {
  Frame a = Checker(16, 8), b = a;
  EXPECT_TRUE(ChangedRegion(a, b).empty());
  b.rgba[3 * 16 + 5] = PackRgba(1, 2, 3);
  b.rgba[6 * 16 + 2] = PackRgba(1, 2, 3);
  EXPECT_EQ(ChangedRegion(a, b), (Rect{2, 3, 4, 4}));
  Frame c = Checker(8, 8);
  EXPECT_EQ(ChangedRegion(c, a), (Rect{0, 0, 8, 8}));  // another size: everything
}

TEST(PictureScaler, WholeStepsRepeatPixelsAndRegionsStayInside) {
  Frame f = Checker(4, 2);
  std::vector<uint32_t> out(10 * 6, 0);
  Rect place{1, 1, 8, 4};  // twice each way
  Rect done = ScaleRegion(f, Rect{0, 0, 4, 2}, place, out.data(), 10, true);
  EXPECT_EQ(done, place);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool red = (x / 2 + y / 2) % 2 != 0;
      EXPECT_EQ(out[size_t(y + 1) * 10 + size_t(x + 1)], red ? 0xFF0000u : 0x0000FFu)
          << x << "," << y;
    }
  }
  EXPECT_EQ(out[0], 0u);  // outside the placement untouched
  // One changed source pixel rescales its block (and a row of blending margin), no more.
  std::fill(out.begin(), out.end(), 0u);
  done = ScaleRegion(f, Rect{3, 1, 1, 1}, place, out.data(), 10, true);
  EXPECT_EQ(done.x, 7);
  EXPECT_EQ(done.w, 2);
  EXPECT_EQ(out[size_t(1 + 1) * 10 + 1], 0u);
}

TEST(PictureScaler, RowsBlendWhereTheHeightIsNotAWholeMultiple) {
  Frame f;
  f.width = 1;
  f.height = 2;
  f.rgba = {PackRgba(0, 0, 0), PackRgba(200, 200, 200)};
  std::vector<uint32_t> out(3, 0);
  ScaleRegion(f, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 3}, out.data(), 1, true);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0x646464u);  // half way: 100 of each
  EXPECT_EQ(out[2], 0xC8C8C8u);
}

}  // namespace
}  // namespace host
