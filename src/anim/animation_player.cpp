// The frame's handle is opened (reading it from the file when it is not resident), its bytes
// decoded straight from memory onto the surface, and closed again. DFF frames go byte by byte
// into each plane, their lowest row first; FLIC frames are 8-bit pixels, their top line first.
// Both are clipped to the clip window, so no frame writes outside the screen. In the HiColor
// and true-colour modes a FLIC pixel shows the colour its number has in the colour table.
#include "anim/animation_player.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "anim/animation_load.h"
#include "anim/animation_record.h"
#include "anim/dff_decode.h"
#include "anim/flic_decode.h"
#include "expr/expressions.h"
#include "expr/settings.h"
#include "input/timer.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"
#include "script/script_engine.h"
#include "startup/program.h"
#include "video/pages.h"
#include "video/palette.h"
#include "video/surface.h"
#include "video/video.h"
#include "video/video_modes.h"

namespace kesto {
namespace {

// Draws animation frames onto the surface, singly or as a timed run. PlayFrames walks a range and
// calls ShowFrame for each frame; ShowFrame hands the frame's bytes to the DFF or FLIC decoder,
// which calls back into DffScreen or FlicScreen. Those two turn the decoder's rows or lines into
// surface rows, where y grows upwards, then clip and write them. Planes sets how often the DFF
// decoder runs over the rows: once for packed modes, otherwise once per plane.
int Planes(const DrawingSurface& s) {
  return s.state.plane_family == PlaneFamily::kPacked ? 1 : s.extra_planes() + 1;
}

// The screen bytes of the clip window in one row of one plane.
void WindowBytes(const DrawingSurface& s, int32_t& first, int32_t& last) {
  const bool unchained =
      s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes;
  auto byte_of = [&](int32_t x) -> int32_t {
    // Four neighbouring pixels share one offset, one in each plane: x 10 lies in byte 2.
    if (unchained) return x / 4;
    if (s.bits_per_pixel > 8) return x * static_cast<int32_t>(s.BytesPerPixel());
    return (x * s.bits_per_pixel) / 8;
  };
  first = byte_of(s.clip.min_x);
  // The last byte is inclusive, so wide pixels add their remaining bytes: max_x 99 at 3 bytes each
  // gives 297 + 2 = 299.
  last = byte_of(s.clip.max_x) +
         (s.bits_per_pixel > 8 ? static_cast<int32_t>(s.BytesPerPixel()) - 1 : 0);
}

class DffScreen : public DffCanvas {
 public:
  DffScreen(DrawingSurface& s, int32_t bottom, int32_t first_byte)
      : s_(s),
        bottom_(bottom),
        first_byte_(first_byte),
        planar_(Planes(s) > 1 || s.state.plane_family != PlaneFamily::kPacked) {
    WindowBytes(s, window_first_, window_last_);
  }
  void WriteBytes(int plane, int row, uint32_t byte, const uint8_t* bytes,
                  uint32_t count) override {
    Put(plane, row, byte, bytes, 0, count);
  }
  void FillBytes(int plane, int row, uint32_t byte, uint8_t value, uint32_t count) override {
    Put(plane, row, byte, nullptr, value, count);
  }

 private:
  // A null `bytes` means a fill with `value`. What falls outside the window is dropped without
  // telling the decoder, which carries on with its next code.
  void Put(int plane, int row, uint32_t byte, const uint8_t* bytes, uint8_t value, uint32_t count) {
    const int32_t y = bottom_ + row;
    if (y < s_.clip.min_y || y > s_.clip.max_y || y >= s_.row_count()) return;
    int32_t at = first_byte_ + static_cast<int32_t>(byte);
    int32_t n = static_cast<int32_t>(count);
    // With the window starting at byte 10, five bytes meant for byte 7 lose 3: the source moves on
    // by 3 and 2 bytes land at 10.
    if (at < window_first_) {
      const int32_t cut = window_first_ - at;
      if (cut >= n) return;
      if (bytes != nullptr) bytes += cut;
      at += cut;
      n -= cut;
    }
    n = std::min(n, window_last_ - at + 1);
    if (n <= 0) return;
    // The exclusive-or below changes the bytes, so it works on a copy; the source is the frame's
    // own memory, needed intact for the next showing.
    row_.resize(static_cast<size_t>(n));
    if (bytes != nullptr)
      std::copy(bytes, bytes + n, row_.begin());
    else
      std::fill(row_.begin(), row_.end(), value);
    // Selected before the read below, so that the exclusive-or mixes bytes of the same plane.
    if (planar_) s_.SelectPlane(static_cast<uint8_t>(plane));
    if (s_.xor_drawing) {
      screen_.resize(row_.size());
      s_.ReadRowBytes(y, static_cast<uint32_t>(at), screen_.data(), static_cast<uint32_t>(n));
      for (size_t i = 0; i < row_.size(); ++i) row_[i] ^= screen_[i];
    }
    s_.WriteRowBytes(y, static_cast<uint32_t>(at), row_.data(), static_cast<uint32_t>(n));
  }

  DrawingSurface& s_;
  int32_t bottom_, first_byte_;
  bool planar_;
  int32_t window_first_ = 0, window_last_ = -1;
  std::vector<uint8_t> row_, screen_;
};

class FlicScreen : public FlicCanvas {
 public:
  FlicScreen(DrawingSurface& s, Palette& palette, int32_t left, int32_t top)
      : s_(s),
        palette_(palette),
        left_(left),
        top_(top),
        packed8_(s.bits_per_pixel == 8 && s.state.plane_family == PlaneFamily::kPacked),
        direct_(s.bits_per_pixel > 8) {
    // modes without a colour table show each colour number as the colour it has in the table
    if (direct_) palette_.ReadDac(levels_.data(), 0, 256);
  }
  void WritePixels(int line, int x, const uint8_t* pixels, int count) override {
    Put(line, x, pixels, 0, count);
  }
  void FillPixels(int line, int x, uint8_t value, int count) override {
    Put(line, x, nullptr, value, count);
  }
  // Keeps levels_ in step with the palette, so pixels decoded later in the same frame get the new
  // colours. The decoder cuts count to 256 - first, which keeps the copy inside the 768 levels.
  void SetColours(int first, const uint8_t* levels, int count) override {
    palette_.SetEntriesRgb(levels, static_cast<uint16_t>(first), static_cast<uint16_t>(count));
    if (direct_) std::copy(levels, levels + count * 3, levels_.begin() + first * 3);
  }

 private:
  void Put(int line, int x, const uint8_t* pixels, uint8_t value, int count) {
    const int32_t y = top_ - line;
    if (y < s_.clip.min_y || y > s_.clip.max_y || y >= s_.row_count()) return;
    int32_t at = left_ + x;
    int32_t n = count;
    if (at < s_.clip.min_x) {
      const int32_t cut = s_.clip.min_x - at;
      if (cut >= n) return;
      if (pixels != nullptr) pixels += cut;
      at += cut;
      n -= cut;
    }
    n = std::min<int32_t>(n, s_.clip.max_x - at + 1);
    if (n <= 0) return;
    // Here a pixel is one byte, so x serves as the byte offset and whole runs are written at once;
    // other modes plot pixel by pixel.
    if (packed8_) {
      if (pixels != nullptr) {
        s_.WriteRowBytes(y, static_cast<uint32_t>(at), pixels, static_cast<uint32_t>(n));
      } else {
        row_.assign(static_cast<size_t>(n), value);
        s_.WriteRowBytes(y, static_cast<uint32_t>(at), row_.data(), static_cast<uint32_t>(n));
      }
      return;
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t index = pixels != nullptr ? pixels[i] : value;
      s_.PlotPixelColour(static_cast<int16_t>(at + i), static_cast<int16_t>(y),
                         direct_ ? Direct(index) : index);
    }
  }
  uint32_t Direct(uint8_t index) const {
    auto level = [&](int c) {
      const int six = levels_[static_cast<size_t>(index) * 3 + c];
      // Widens 6 bits to 8 by repeating the top bits below: 63 gives 252 | 3 = 255, and 0 stays 0.
      return (six << 2) | (six >> 4);
    };
    return palette_.RgbToColour(level(0), level(1), level(2));
  }

  DrawingSurface& s_;
  Palette& palette_;
  int32_t left_, top_;
  bool packed8_, direct_;
  std::array<uint8_t, 768> levels_{};
  std::vector<uint8_t> row_;
};

}  // namespace

void ShowFrame(Program& program, uint16_t record, uint16_t frame, int16_t x, int16_t y) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  HandleManager& handles = program.handles();
  AnimationView anim(program.data(), record);
  // Must come before frame_size is read, because a held FLIC frame gets its place and size only
  // here. A false result also skips the page swap.
  if (anim.hold() && anim.flic() && !LocateFrame(program, record, frame)) return;
  const uint32_t size = anim.frame_size(frame);
  const uint16_t handle = static_cast<uint16_t>(anim.handles() + frame);
  // A frame without data draws nothing but still reaches the page swap below.
  if (size != 0 && anim.handles() != 0) {
    if (program.expr().settings().retrace != 0) {
      // read first, so that drawing starts right after the retrace
      handles.HandleOpen(handle);
      handles.HandleClose(handle);
      video.modes().WaitRetrace();
    }
    const int32_t px = x + static_cast<int16_t>(anim.frame_word(frame, frame_field::kXoff));
    const int32_t py = y + static_cast<int16_t>(anim.frame_word(frame, frame_field::kYoff));
    const uint16_t xsize = anim.frame_word(frame, frame_field::kXsize);
    const uint16_t ysize = anim.frame_word(frame, frame_field::kYsize);
    const uint32_t linear = handles.HandleOpen(handle).Linear();
    const std::span<const uint8_t> bytes(program.machine().memory().Raw() + linear, size);
    if (anim.flic()) {
      // FLIC pixels are colour numbers: no exclusive-or
      const bool saved_xor = s.xor_drawing;
      s.xor_drawing = false;
      FlicScreen canvas(s, video.palette(), px, py + ysize - 1);
      DecodeFlicFrame(bytes, xsize, ysize, canvas);
      s.xor_drawing = saved_xor;
    } else {
      // Rounded up to whole bytes: 13 pixels of 1 bit take 2.
      const uint32_t row_bytes = (uint32_t{xsize} * anim.bits() + 7) / 8;
      DffScreen canvas(s, py, (px * anim.bits()) / 8);
      DecodeDffFrame(bytes, Planes(s), ysize, row_bytes, canvas);
    }
    handles.HandleClose(handle);
    // Drawing may leave any plane selected, so the recorded one is no longer relied on.
    if (Planes(s) > 1) s.state.current_plane = kUnknownPlane;
  }
  DisplayPages& pages = video.pages();
  if (pages.draw_page != pages.view_page) pages.SwapPages();
}

void PlayFrames(Program& program, uint16_t record, int32_t first, int32_t last, int16_t x,
                int16_t y, bool timed, uint16_t delay) {
  AnimationView anim(program.data(), record);
  const int32_t top = anim.frames() - 1;
  if (top < 0) return;
  // For an animation of 5 frames, a request for 7 to 3 becomes 4 to 3, so step is -1 and frames 4
  // and 3 are shown.
  first = std::clamp(first, 0, top);
  last = std::clamp(last, 0, top);
  const int32_t step = last > first ? 1 : last < first ? -1 : 0;
  Timer& timer = program.timer();
  for (int32_t n = first; !program.stopping(); n += step) {
    // Marked before drawing, so the time spent drawing counts towards the delay.
    const Time mark = timed ? timer.MarkTime() : 0;
    ShowFrame(program, record, static_cast<uint16_t>(n), x, y);
    if (timed && timer.WaitHundredths(delay, mark)) program.engine().KeyCheck();
    // Tested after showing, so `last` is included in both directions and a step of 0 ends after
    // one frame.
    if (n == last) break;
  }
}

}  // namespace kesto
