// Decoding one FLIC frame chunk (the frame type F1FAh of Autodesk Animator's FLI and Animator
// Pro's FLC files): its colour chunks (4: 256 levels, 11: 64 levels), BLACK (13), BRUN (15),
// COPY (16), LC (12) and DELTA_FLC (7) sub-chunks, others skipped. The decoder checks every
// count against the frame's bytes and every write against the rectangle, so a canvas only
// ever sees lines 0 to height - 1 and columns 0 to width - 1.
#pragma once

#include <cstdint>
#include <span>

namespace kesto {

inline constexpr uint16_t kFlicFrameType = 0xF1FA;
inline constexpr uint16_t kFlicPrefixType = 0xF100;
inline constexpr uint32_t kFlicChunkHead = 6;   // 32-bit size, 16-bit type
inline constexpr uint32_t kFlicFrameHead = 16;  // chunk head, sub-chunk count, delay, 6 reserved

enum FlicChunk : uint16_t {
  kFlicDeltaFlc = 7,
  kFlicColour256 = 4,
  kFlicColour64 = 11,
  kFlicLc = 12,
  kFlicBlack = 13,
  kFlicBrun = 15,
  kFlicCopy = 16,
};

// Where a frame's pixels and colours go. Line 0 is the top line of the frame's rectangle.
class FlicCanvas {
 public:
  virtual ~FlicCanvas() = default;
  virtual void WritePixels(int line, int x, const uint8_t* pixels, int count) = 0;
  virtual void FillPixels(int line, int x, uint8_t value, int count) = 0;
  // `count` entries from `first`, three 6-bit levels each.
  virtual void SetColours(int first, const uint8_t* levels, int count) = 0;
};

enum class FlicResult { kDone, kBroken };

// Decodes the frame chunk in `frame` (its head included) onto a `width` x `height` canvas.
// kBroken when a count runs past its chunk or the frame; what was drawn before stays.
FlicResult DecodeFlicFrame(std::span<const uint8_t> frame, int width, int height,
                           FlicCanvas& canvas);

}  // namespace kesto
