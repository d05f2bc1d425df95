// The image transfer engine: the one routine that moves pixels between an image record and
// the drawing surface, either way: plain, exclusive-or, masked and transparent puts, and
// captures into new images; with clipping, scaling, alignment of pixels that do not start on
// a byte, HiColor layout conversion and the walk over the image's bands.
#pragma once

#include <cstdint>

namespace kesto {

class DrawingSurface;
class NearHeap;
class HandleManager;

enum TransferOp : uint8_t {
  kOpPut = 3,
  kOpGet = 9,
  kOpXorPut = 15,
  kOpMaskedPut = 27,
  kOpTransparentPut = 31,
};
inline constexpr uint16_t kClipToWindow = 0x100;

struct TransferRequest {
  uint16_t image = 0;  // 0: capture into a new image
  int16_t source_x = 0, source_y = 0;
  int16_t width = 0, height = 0;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint16_t operation = kOpPut;  // low byte the code, kClipToWindow to clip to the window
};

class TransferEngine {
 public:
  TransferEngine(DrawingSurface& surface, NearHeap& heap, HandleManager& handles)
      : surface_(surface), heap_(heap), handles_(handles) {}

  // The image (the new one for a capture; 0 when a capture found no memory).
  uint16_t TransferImage(const TransferRequest& request);

  // The entry points that build requests (the position is the surface's current point).
  uint16_t PutAtPosition(uint16_t image);
  uint16_t GetRectangle(int16_t x2, int16_t y2);
  uint16_t PutScaled(uint16_t image, int16_t sx, int16_t sy, int16_t sx2, int16_t sy2, int16_t x2,
                     int16_t y2);
  uint16_t PutAt(uint16_t image, int16_t x, int16_t y);
  uint16_t PutWindowed(uint16_t image);

  // The transparent colour a transparent put skips.
  uint8_t transparent_byte = 0;

 private:
  DrawingSurface& surface_;
  NearHeap& heap_;
  HandleManager& handles_;
};

}  // namespace kesto
