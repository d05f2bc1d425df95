// move: a screen rectangle copied so that its upper-left corner lands on (x3, y3), in whole
// bytes and every plane. Each row goes through a buffer, so a row whose source and destination
// lie in different banks or overlap is copied intact; rows are taken from the far side of an
// overlap first.
#include <algorithm>
#include <vector>

#include "anim/anim_commands.h"
#include "input/mouse.h"
#include "script/error_messages.h"
#include "startup/program.h"
#include "video/display_detection.h"
#include "video/surface.h"
#include "video/video.h"
#include "video/video_modes.h"
#include "video/word_args.h"

namespace kesto {
namespace {

bool Unchained(const DrawingSurface& s) {
  return s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes;
}

// The byte of pixel x in one row of one plane.
int32_t ByteOf(const DrawingSurface& s, int32_t x) {
  if (Unchained(s)) return x / 4;
  if (s.bits_per_pixel > 8) return x * static_cast<int32_t>(s.BytesPerPixel());
  return (x * s.bits_per_pixel) / 8;
}

// One past the last byte of pixel x.
int32_t ByteEnd(const DrawingSurface& s, int32_t x) {
  if (s.bits_per_pixel > 8 && !Unchained(s))
    return ByteOf(s, x) + static_cast<int32_t>(s.BytesPerPixel());
  return ByteOf(s, x) + 1;
}

}  // namespace

void CommandMove(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  int32_t x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = static_cast<int16_t>(WordNumber(program, words, 1 + 2 * i) + s.x_offset);
    y[i] = static_cast<int16_t>(WordNumber(program, words, 2 + 2 * i) + s.y_offset);
  }
  for (int i = 0; i < 3; ++i) {
    if (x[i] < s.limits.min_x || x[i] > s.limits.max_x) {
      program.ReportScriptError(kErrorXcoord);
      return;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (y[i] < s.limits.min_y || y[i] > s.limits.max_y) {
      program.ReportScriptError(kErrorYcoord);
      return;
    }
  }
  if (s.text_mode() && !video.detection().adapter().no_snow) video.modes().WaitRetrace();
  const PointerHidden pointer(program.mouse());
  const int32_t x1 = std::min(x[0], x[1]), x2 = std::max(x[0], x[1]);
  const int32_t y1 = std::min(y[0], y[1]), y2 = std::max(y[0], y[1]);
  // whole bytes: from x1's byte through x2's last byte, so an unaligned x1 keeps the last byte
  const int32_t from = ByteOf(s, x1);
  const int32_t to = ByteOf(s, x[2]);
  const int32_t row_end = ByteEnd(s, s.limits.max_x);
  const int32_t width = std::min(ByteEnd(s, x2) - from, row_end - to);
  if (width <= 0) return;
  const int32_t rows = y2 - y1 + 1;
  const int32_t lift = y[2] - y2;  // the destination's top row is y3
  const int planes = s.state.plane_family == PlaneFamily::kPacked ? 1 : s.extra_planes() + 1;
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int32_t k = 0; k < rows; ++k) {
    // moving up: the highest row first
    const int32_t source = lift > 0 ? y2 - k : y1 + k;
    const int32_t target = source + lift;
    if (target < s.limits.min_y || target > s.limits.max_y || target >= s.row_count()) continue;
    for (int p = 0; p < planes; ++p) {
      if (planes > 1 || s.state.plane_family != PlaneFamily::kPacked)
        s.SelectPlane(static_cast<uint8_t>(p));
      s.ReadRowBytes(source, static_cast<uint32_t>(from), row.data(), static_cast<uint32_t>(width));
      s.WriteRowBytes(target, static_cast<uint32_t>(to), row.data(), static_cast<uint32_t>(width));
    }
  }
  if (planes > 1) s.state.current_plane = kUnknownPlane;
}

}  // namespace kesto
