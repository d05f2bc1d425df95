// The pointer the program draws itself: a cursor image and mask kept in one memory handle as
// copies shifted for every pixel alignment within a byte of the current mode, each copy a
// 20-byte head and then, row by row (bottom row first) and plane by plane, the image bytes
// and the mask bytes in the screen's own layout. Drawing saves the screen bytes it covers and
// writes (screen AND mask) XOR image through the drawing surface's row access (banks and
// planes as the mode needs); erasing writes the saved bytes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesto {

class DrawingSurface;
class HandleManager;

// A cursor as pixel values: `image` and `mask` hold one value per pixel for every plane of
// the screen (plane major, then rows from the bottom, then columns).
struct CursorPicture {
  uint16_t width = 0, height = 0;
  int16_t xoff = 0, yoff = 0;  // the pointer's corner relative to the hot spot
  int planes = 1;
  std::vector<uint32_t> image, mask;
  uint32_t& Image(int plane, int row, int column) {
    return image[(size_t(plane) * height + size_t(row)) * width + size_t(column)];
  }
  uint32_t& Mask(int plane, int row, int column) {
    return mask[(size_t(plane) * height + size_t(row)) * width + size_t(column)];
  }
};

// How pixels of the current mode lie in bytes, as the pointer code sees them.
struct PointerLayout {
  int planes = 1;            // screen planes written
  int picture_planes = 1;    // planes of the pixel values (1 for the unchained mode)
  bool unchained = false;    // 256 colours, pixel x in plane x mod 4
  uint32_t bits = 8;         // bits of a pixel in one plane
  uint32_t pixel_bytes = 0;  // bytes of one pixel when bits >= 8
  int alignments = 1;        // pixel positions within one byte
  uint32_t pixel_mask = 0xFF;

  static PointerLayout Of(const DrawingSurface& surface);
  // The byte (of one plane) that pixel x (>= 0) lies in.
  uint32_t Column(uint32_t x) const;
  // The bytes one row of one plane of a copy takes for `width` pixels from alignment `a`.
  uint32_t RowBytes(int a, uint32_t width) const;
};

class MousePointer {
 public:
  MousePointer(DrawingSurface& surface, HandleManager& handles);

  // Frees the store (the cursor is gone); a drawn pointer is forgotten, not erased.
  void ResetStore();
  // The memory manager started afresh (a restart): the store's handle is gone already.
  void ForgetStore();
  // Sizes the store for a cursor of that many pixels; false when memory ran out.
  bool SizeStore(uint16_t width, uint16_t height);
  bool store_open() const { return store_ != 0; }
  bool defined() const { return defined_; }
  // Builds the aligned copies; false (no cursor) when the store is too small.
  bool Define(const CursorPicture& picture);

  // Draws with the hot spot at (x, y), saving the bytes covered.
  void Draw(int16_t x, int16_t y);
  void Erase();
  // The screen was set up anew: what was saved no longer belongs on it.
  void Forget() { drawn_ = false; }
  bool drawn() const { return drawn_; }
  // Whether the pointer at (x, y) meets the rectangle, x compared in whole bytes.
  bool Overlaps(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) const;

 private:
  struct Saved {
    int16_t y;
    uint8_t plane;
    uint32_t first;
    uint32_t count;
    size_t at;  // in saved_bytes_
  };
  uint32_t CopySize(int a) const;
  uint32_t CopyOffset(int a) const;

  DrawingSurface& surface_;
  HandleManager& handles_;
  uint16_t store_ = 0;
  uint32_t store_bytes_ = 0;
  uint32_t store_linear_ = 0;  // where the open store lies
  bool defined_ = false;
  // The cursor as defined, in the layout it was built for.
  PointerLayout layout_;
  uint16_t width_ = 0, height_ = 0;
  int16_t xoff_ = 0, yoff_ = 0;
  bool drawn_ = false;
  std::vector<Saved> saved_;
  std::vector<uint8_t> saved_bytes_;
};

// The built-in pointer for the current mode: a 9 x 9 plus sign (row 4 and column 4 in the
// highest colour, the centre left alone) XORed onto the screen with its hot spot at the
// centre; in text modes one cell whose colours are inverted.
CursorPicture DefaultCursorPicture(const DrawingSurface& surface);

}  // namespace kesto
