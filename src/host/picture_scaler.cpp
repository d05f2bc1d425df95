// Software placement and scaling of display frames.
#include "host/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {
namespace {

// Fits a frame into an output area, finds what changed between two frames and redraws just that
// part. The rectangle from ChangedRegion and the placement from PlacePicture can both go to
// ScaleRegion, which maps the source region to output columns and rows and converts each pixel. No
// state is kept between calls, and ScaleRegion expects a source region that lies inside the frame.
uint32_t Convert(uint32_t p, bool rgb_order) {
  if (!rgb_order) return p;
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

// Mix of two pixels, `w` in 0..256 parts of b.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  // Red and blue share one multiplication: the weights add up to 256, so blue peaks at 0xFF00 and
  // cannot carry into red. The top byte is lost here, and ScaleRegion puts it back.
  uint32_t rb = ((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w) >> 8;
  uint32_t g = ((a & 0x00FF00u) * (256 - w) + (b & 0x00FF00u) * w) >> 8;
  return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace

Rect PlacePicture(int width, int height, double pixel_aspect, int out_w, int out_h) {
  if (width <= 0 || height <= 0 || out_w <= 0 || out_h <= 0) return {};
  double pw = width, ph = height * (pixel_aspect > 0 ? pixel_aspect : 1.0);
  double fit = std::min(out_w / pw, out_h / ph);
  // A 320x200 frame with aspect 1.2 counts as 320x240; in 1000x800 it fits 3.125 times, so it is
  // drawn at 3, as 960x720 at (20, 40).
  double s = fit >= 1.0 ? std::floor(fit) : fit;  // whole steps when the picture fits
  int w = std::max(1, int(std::lround(pw * s))), h = std::max(1, int(std::lround(ph * s)));
  return Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

Rect ChangedRegion(const pc::video::Frame& a, const pc::video::Frame& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
    return Rect{0, 0, a.width, a.height};
  int x0 = a.width, x1 = -1, y0 = a.height, y1 = -1;
  for (int y = 0; y < a.height; ++y) {
    const uint32_t* ra = &a.rgba[size_t(y) * size_t(a.width)];
    const uint32_t* rb = &b.rgba[size_t(y) * size_t(a.width)];
    // Skipping equal rows also guarantees a differing pixel below, which stops both scans inside
    // the row.
    if (std::memcmp(ra, rb, size_t(a.width) * 4) == 0) continue;
    y0 = std::min(y0, y);
    y1 = y;
    int l = 0, r = a.width - 1;
    while (ra[l] == rb[l]) ++l;
    while (ra[r] == rb[r]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
  }
  if (y1 < 0) return {};
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Rect ScaleRegion(const pc::video::Frame& frame, Rect src_region, Rect place, uint32_t* out,
                 int out_pitch, bool rgb_order) {
  if (src_region.empty() || place.empty() || frame.width <= 0 || frame.height <= 0) return {};
  const int fw = frame.width, fh = frame.height;
  // Output columns and rows that show the region (one more row each way for blending).
  int dx0 = int(int64_t(src_region.x) * place.w / fw);
  // The start rounds down and the end up, so partly covered columns are redrawn: source column 1
  // of 320 at width 480 gives output columns 1 and 2.
  int dx1 = int((int64_t(src_region.x + src_region.w) * place.w + fw - 1) / fw);
  int dy0 = std::max(0, int(int64_t(src_region.y) * place.h / fh) - 1);
  int dy1 =
      std::min(place.h, int((int64_t(src_region.y + src_region.h) * place.h + fh - 1) / fh) + 1);
  dx1 = std::min(dx1, place.w);
  std::vector<int> sx(size_t(std::max(0, dx1 - dx0)));
  for (int dx = dx0; dx < dx1; ++dx) sx[size_t(dx - dx0)] = int(int64_t(dx) * fw / place.w);
  for (int dy = dy0; dy < dy1; ++dy) {
    // Source row position of this output row's centre, in 1/256 rows.
    int64_t pos = ((int64_t(2 * dy + 1) * fh * 256) / (2 * place.h)) - 128;
    // Outermost rows can have centres beyond the source's: 200 rows shown as 300 give -43 for row
    // 0, raised to 0, while row 1 gives 128, an even mix of source rows 0 and 1.
    pos = std::clamp<int64_t>(pos, 0, int64_t(fh - 1) * 256);
    int sy = int(pos >> 8);
    uint32_t w = uint32_t(pos & 0xFF);
    // Whole multiples fall on row centres; keep their rows exact.
    if (place.h % fh == 0) {
      // Without this, 200 rows shown as 400 would give output row 1 a quarter of source row 1.
      sy = int(int64_t(dy) * fh / place.h);
      w = 0;
    }
    int sy1 = std::min(sy + 1, fh - 1);
    const uint32_t* r0 = &frame.rgba[size_t(sy) * size_t(fw)];
    const uint32_t* r1 = &frame.rgba[size_t(sy1) * size_t(fw)];
    uint32_t* o = out + size_t(place.y + dy) * size_t(out_pitch) + size_t(place.x);
    for (int dx = dx0; dx < dx1; ++dx) {
      int x = sx[size_t(dx - dx0)];
      uint32_t p = w == 0 ? r0[x] : Blend(r0[x], r1[x], w);
      // The 0x00RRGGBB form keeps a zero top byte; the other is made opaque, since Blend clears
      // alpha.
      o[dx] = Convert(p, rgb_order) | (rgb_order ? 0 : 0xFF000000u);
    }
  }
  return Rect{place.x + dx0, place.y + dy0, dx1 - dx0, dy1 - dy0};
}

}  // namespace host
