// The pointer's store, its aligned copies and drawing it through the surface's row access.
#include "input/mouse_pointer.h"

#include <algorithm>

#include "memory/handle_manager.h"
#include "pc/machine.h"
#include "video/surface.h"

namespace kesto {
namespace {

// Define writes seven 16-bit words, 14 bytes, into this head; the other six bytes stay zero.
constexpr uint32_t kCopyHead = 20;
constexpr uint16_t kFirstCursorSide = 32;  // the store of a first cursor made without one
constexpr uint32_t kMaxStoreBytes = 0xFFF0;

// Rounds towards minus infinity where plain division rounds towards zero, so pixels left of the
// screen fall in the right byte: with b = 8, -1 and -8 give -1, and -9 gives -2. b must be
// positive.
int32_t FloorDiv(int32_t a, int32_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// --- layout --------------------------------------------------------------------------------

PointerLayout PointerLayout::Of(const DrawingSurface& s) {
  PointerLayout l;
  l.unchained = s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes;
  l.planes = s.state.plane_family == PlaneFamily::kPacked ? 1 : s.extra_planes() + 1;
  // An unchained picture holds one whole colour value per pixel, yet its pixels are spread over
  // four planes, so the two plane counts differ there.
  l.picture_planes = l.unchained ? 1 : l.planes;
  if (l.unchained) l.planes = 4;
  l.bits = s.bits_per_pixel;
  l.pixel_bytes = l.bits >= 8 ? l.bits / 8 : 0;
  // A copy is needed for each pixel position a byte can start with: 8 at 1 bit, 4 at 2 bits, 1
  // once a pixel fills whole bytes. Unchained pixels share a column in fours, hence 4.
  l.alignments = l.unchained ? 4 : (l.bits < 8 ? static_cast<int>(8 / l.bits) : 1);
  // Shifting a 32-bit value by 32 is undefined in C++, so 32-bit pixels get their mask directly.
  l.pixel_mask = l.bits >= 32 ? 0xFFFFFFFFu : (1u << l.bits) - 1;
  return l;
}

uint32_t PointerLayout::Column(uint32_t x) const {
  if (unchained) return x / 4;
  if (pixel_bytes != 0) return x * pixel_bytes;
  return x * bits / 8;
}

// The last pixel's column plus one pixel's bytes. At 1 bit, 10 pixels from alignment 0 end in
// column 1 and take 2 bytes; from alignment 7 they end at pixel 16, column 2, and take 3.
uint32_t PointerLayout::RowBytes(int a, uint32_t width) const {
  if (width == 0) return 0;
  return Column(static_cast<uint32_t>(a) + width - 1) + (pixel_bytes != 0 ? pixel_bytes : 1);
}

// --- the store -----------------------------------------------------------------------------

MousePointer::MousePointer(DrawingSurface& surface, HandleManager& handles)
    : surface_(surface), handles_(handles) {}

void MousePointer::ForgetStore() {
  store_ = 0;
  store_linear_ = 0;
  store_bytes_ = 0;
  defined_ = false;
  drawn_ = false;
  saved_.clear();
  saved_bytes_.clear();
}

void MousePointer::ResetStore() {
  if (store_ != 0) {
    handles_.HandleClose(store_);
    handles_.HandleFree(store_);
  }
  store_ = 0;
  store_linear_ = 0;
  store_bytes_ = 0;
  defined_ = false;
  drawn_ = false;
  saved_.clear();
  saved_bytes_.clear();
}

// The factor 2 covers image and mask. Uses layout_ and the current size, so Define sets those
// before calling it.
uint32_t MousePointer::CopySize(int a) const {
  return kCopyHead + uint32_t{height_} * static_cast<uint32_t>(layout_.planes) * 2 *
                         layout_.RowBytes(a, width_);
}

// Copies can differ in length by alignment, so offsets are summed, not multiplied. Passing the
// number of alignments gives the total size, which Define checks against the store.
uint32_t MousePointer::CopyOffset(int a) const {
  uint32_t at = 0;
  for (int i = 0; i < a; ++i) at += CopySize(i);
  return at;
}

// Must succeed before Define, which allocates nothing itself. A 32 x 32 cursor on four 1-bit
// planes needs rows of 4 bytes at alignment 0 and 5 at the other seven: 8 x 20 + 32 x 4 x 2 x 39 =
// 10144 bytes.
bool MousePointer::SizeStore(uint16_t width, uint16_t height) {
  if (width == 0 || height == 0) width = height = kFirstCursorSide;
  const PointerLayout layout = PointerLayout::Of(surface_);
  uint32_t bytes = 0;
  for (int a = 0; a < layout.alignments; ++a)
    bytes += kCopyHead + uint32_t{height} * static_cast<uint32_t>(layout.planes) * 2 *
                             layout.RowBytes(a, width);
  // The old store goes before the new size is checked, so a refused or failed request leaves no
  // cursor at all.
  ResetStore();
  // one handle of at most 64 KB, as every other object's piece; a bigger cursor is refused
  if (bytes > kMaxStoreBytes) return false;
  const uint16_t handle = handles_.HandleAllocSized(bytes);
  if (handle == 0) return false;
  // open for as long as the cursor lives: it is drawn at interrupt time, where nothing may
  // load or move memory
  store_linear_ = handles_.HandleOpen(handle).Linear();
  store_ = handle;
  store_bytes_ = bytes;
  return true;
}

bool MousePointer::Define(const CursorPicture& picture) {
  // Cleared first, so each early return below leaves no cursor defined.
  defined_ = false;
  drawn_ = false;
  if (store_ == 0) return false;
  layout_ = PointerLayout::Of(surface_);
  width_ = picture.width;
  height_ = picture.height;
  xoff_ = picture.xoff;
  yoff_ = picture.yoff;
  if (width_ == 0 || height_ == 0) return false;
  // The mode or the picture may differ from what SizeStore measured, so the fit is checked again
  // before a byte is written.
  if (CopyOffset(layout_.alignments) > store_bytes_) return false;
  uint8_t* base = handles_.machine().memory().Raw() + store_linear_;
  const PointerLayout& l = layout_;
  for (int a = 0; a < l.alignments; ++a) {
    uint8_t* copy = base + CopyOffset(a);
    const uint32_t row_bytes = l.RowBytes(a, width_);
    // Zero image bytes together with the 0xFF mask bytes set below leave the screen unchanged
    // under the padding on both sides of the shifted pixels.
    std::fill(copy, copy + CopySize(a), 0);
    Put16(copy, row_bytes);
    Put16(copy + 2, height_);
    Put16(copy + 4, static_cast<uint32_t>(l.planes));
    Put16(copy + 6, static_cast<uint32_t>(a));
    Put16(copy + 8, width_);
    Put16(copy + 10, static_cast<uint16_t>(xoff_));
    Put16(copy + 12, static_cast<uint16_t>(yoff_));
    uint8_t* rows = copy + kCopyHead;
    for (int j = 0; j < height_; ++j) {
      for (int p = 0; p < l.planes; ++p) {
        uint8_t* image = rows + (size_t(j) * size_t(l.planes) + size_t(p)) * 2 * row_bytes;
        uint8_t* mask = image + row_bytes;
        std::fill(mask, mask + row_bytes, 0xFF);  // beyond the width the screen stays
        for (int i = 0; i < width_; ++i) {
          const uint32_t q = static_cast<uint32_t>(a + i);
          if (l.unchained) {
            // Each plane takes every fourth pixel. At alignment 1, picture column 2 is q = 3, byte
            // 0 of plane 3, and column 3 is q = 4, byte 1 of plane 0.
            if (static_cast<int>(q & 3) != p) continue;
            image[q / 4] = static_cast<uint8_t>(picture.image[size_t(j) * width_ + size_t(i)]);
            mask[q / 4] = static_cast<uint8_t>(picture.mask[size_t(j) * width_ + size_t(i)]);
            continue;
          }
          const size_t at = (size_t(p) * height_ + size_t(j)) * width_ + size_t(i);
          const uint32_t iv = picture.image[at] & l.pixel_mask;
          const uint32_t mv = picture.mask[at] & l.pixel_mask;
          if (l.pixel_bytes != 0) {
            // Multi-byte pixels are stored low byte first.
            for (uint32_t b = 0; b < l.pixel_bytes; ++b) {
              image[q * l.pixel_bytes + b] = static_cast<uint8_t>(iv >> (8 * b));
              mask[q * l.pixel_bytes + b] = static_cast<uint8_t>(mv >> (8 * b));
            }
          } else {
            const uint32_t bit = q * l.bits;
            // The leftmost pixel sits in the highest bits. At 2 bits, q = 1 starts at bit 2, so
            // the shift is 4 and the field 0x30.
            const unsigned shift = 8 - l.bits - (bit & 7);
            const auto field = static_cast<uint8_t>(l.pixel_mask << shift);
            image[bit / 8] = static_cast<uint8_t>((image[bit / 8] & ~field) | (iv << shift));
            mask[bit / 8] = static_cast<uint8_t>((mask[bit / 8] & ~field) | (mv << shift));
          }
        }
      }
    }
  }
  handles_.HandleTouch(store_);
  defined_ = true;
  return true;
}

// --- drawing -------------------------------------------------------------------------------

void MousePointer::Draw(int16_t x, int16_t y) {
  // A second Draw without an Erase would save the pointer's own pixels as background, so it does
  // nothing.
  if (!defined_ || drawn_ || store_ == 0) return;
  DrawingSurface& s = surface_;
  const PointerLayout& l = layout_;
  const int32_t left = x + xoff_, bottom = y + yoff_;
  // A remainder that is never negative: with 8 alignments, left = -3 gives a = 5 and a start pixel
  // of -8, which at 1 bit is column -1.
  const int a = static_cast<int>(left - FloorDiv(left, l.alignments) * l.alignments);
  // the first byte column of the copy: the column of the pixel at the byte's start
  const int32_t start_pixel = left - a;
  const int32_t unit = l.pixel_bytes != 0 ? static_cast<int32_t>(l.pixel_bytes) : 1;
  const int32_t first_column =
      l.unchained ? FloorDiv(start_pixel, 4)
                  : (l.pixel_bytes != 0 ? start_pixel * unit
                                        : FloorDiv(start_pixel * static_cast<int32_t>(l.bits), 8));
  const int32_t line_bytes =
      static_cast<int32_t>(l.Column(static_cast<uint32_t>(s.limits.max_x))) + unit;
  const uint32_t row_bytes = l.RowBytes(a, width_);
  const uint8_t* copy =
      handles_.machine().memory().Raw() + store_linear_ + CopyOffset(a) + kCopyHead;
  saved_.clear();
  saved_bytes_.clear();
  std::vector<uint8_t> bytes;
  const bool select = l.planes > 1 || s.state.plane_family != PlaneFamily::kPacked;
  // Clips the copy to the screen line; a pointer wholly off to one side leaves from >= to and
  // touches nothing.
  const int32_t from = std::max<int32_t>(first_column, 0);
  const int32_t to = std::min<int32_t>(first_column + static_cast<int32_t>(row_bytes), line_bytes);
  if (from < to) {
    const auto count = static_cast<uint32_t>(to - from);
    bytes.resize(count);
    for (int j = 0; j < height_; ++j) {
      const int32_t row_y = bottom + j;
      if (row_y < 0 || row_y > s.limits.max_y || row_y >= s.row_count()) continue;
      for (int p = 0; p < l.planes; ++p) {
        if (select) s.SelectPlane(static_cast<uint8_t>(p));
        const uint8_t* image = copy + (size_t(j) * size_t(l.planes) + size_t(p)) * 2 * row_bytes;
        const uint8_t* mask = image + row_bytes;
        s.ReadRowBytes(row_y, static_cast<uint32_t>(from), bytes.data(), count);
        // The offset is the length of saved_bytes_ before this row is appended, so the record must
        // come before the insert.
        saved_.push_back({static_cast<int16_t>(row_y), static_cast<uint8_t>(p),
                          static_cast<uint32_t>(from), count, saved_bytes_.size()});
        saved_bytes_.insert(saved_bytes_.end(), bytes.begin(), bytes.end());
        for (uint32_t k = 0; k < count; ++k) {
          // Skips the copy's columns that were clipped off at the left edge.
          const size_t c = static_cast<size_t>(from - first_column) + k;
          bytes[k] = static_cast<uint8_t>((bytes[k] & mask[c]) ^ image[c]);
        }
        s.WriteRowBytes(row_y, static_cast<uint32_t>(from), bytes.data(), count);
      }
    }
    if (select) s.state.current_plane = kUnknownPlane;
  }
  // Set even when nothing was visible; Erase then finds no saved rows and just clears the flag.
  drawn_ = true;
}

void MousePointer::Erase() {
  if (!drawn_) return;
  DrawingSurface& s = surface_;
  const bool select = layout_.planes > 1 || s.state.plane_family != PlaneFamily::kPacked;
  // last drawn first, so bytes saved twice come back as they were before the pointer
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    // Skips rows that the surface no longer has.
    if (it->y >= s.row_count()) continue;
    if (select) s.SelectPlane(it->plane);
    s.WriteRowBytes(it->y, it->first, saved_bytes_.data() + it->at, it->count);
  }
  if (select) s.state.current_plane = kUnknownPlane;
  saved_.clear();
  saved_bytes_.clear();
  drawn_ = false;
}

// Tests the position passed in, whether or not the pointer is drawn. The rectangle's corners may
// come in either order, and its edges count as inside.
bool MousePointer::Overlaps(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2,
                            int16_t y2) const {
  if (!defined_) return false;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int32_t left = x + xoff_, bottom = y + yoff_;
  const int32_t right = left + width_ - 1, top = bottom + height_ - 1;
  if (top < y1 || bottom > y2) return false;
  // whole bytes: pixels compared by the byte they lie in
  const int32_t per = layout_.alignments;
  // Draw rewrites whole bytes, so a near miss counts: with 8 pixels per byte, a pointer over 10 to
  // 18 meets a rectangle starting at 20, as both reach byte 2.
  return FloorDiv(right, per) >= FloorDiv(x1, per) && FloorDiv(left, per) <= FloorDiv(x2, per);
}

// --- the built-in pointer ------------------------------------------------------------------

CursorPicture DefaultCursorPicture(const DrawingSurface& surface) {
  const PointerLayout l = PointerLayout::Of(surface);
  CursorPicture c;
  c.planes = l.picture_planes;
  if (surface.text_mode()) {
    // one cell: character kept, attribute (the high byte) XORed with 255
    c.width = c.height = 1;
    // With every mask bit set, a cell of 0x0741 becomes 0xF841.
    c.image.assign(1, 0xFF00);
    c.mask.assign(1, 0xFFFF);
    return c;
  }
  constexpr int kSide = 9, kCentre = 4;
  c.width = c.height = kSide;
  // Puts the hot spot on the centre pixel: the sign covers x - 4 to x + 4, and the same in y.
  c.xoff = c.yoff = -kCentre;
  const size_t n = size_t(c.planes) * kSide * kSide;
  c.image.assign(n, 0);
  c.mask.assign(n, l.pixel_mask);  // no mask: the image is XORed onto the screen
  for (int p = 0; p < c.planes; ++p)
    for (int k = 0; k < kSide; ++k)
      if (k != kCentre) {
        c.Image(p, kCentre, k) = l.pixel_mask;
        c.Image(p, k, kCentre) = l.pixel_mask;
      }
  return c;
}

}  // namespace kesto
