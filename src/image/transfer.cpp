// The transfer: clip the request, make the image of a capture, then walk the destination rows,
// each row plane by plane through the surface's row access, with the source pixels taken from
// the band that holds the row (scaled, shifted into place and converted as needed).
#include "image/transfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image_create.h"
#include "image/image_record.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "video/surface.h"

namespace kesto {
namespace {

// Moves rectangles of pixels between banded images and the drawing surface. Five entry points turn
// their arguments into a request with inclusive destination corners, and TransferImage does all
// the work. Clipping comes first because it fixes the size of a captured image and the scaling
// steps used later. Every destination row is then read from the screen into a buffer, and puts
// merge image pixels into that buffer and write it back, while captures copy out of it into the
// image. One image band is open at a time, and the selected screen plane is shared state that the
// row access depends on.
uint32_t GetPixel(const uint8_t* row, uint32_t index, uint32_t bits) {
  switch (bits) {
    case 8:
      return row[index];
    case 16:
      return row[index * 2] | (uint32_t{row[index * 2 + 1]} << 8);
    case 24:
      return row[index * 3] | (uint32_t{row[index * 3 + 1]} << 8) |
             (uint32_t{row[index * 3 + 2]} << 16);
    default: {
      const uint32_t bit = index * bits;
      const unsigned shift = 8 - bits - (bit & 7);
      return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
  }
}

// Stores one pixel in the layout GetPixel reads: low byte first from 16 bits up, leftmost pixel in
// the highest bits below 8. Neighbours in a shared byte are kept through the mask. With 4 bits and
// index 3, bit is 12 and shift 0, so only the low half of byte 1 changes.
void SetPixel(uint8_t* row, uint32_t index, uint32_t bits, uint32_t value) {
  switch (bits) {
    case 8:
      row[index] = static_cast<uint8_t>(value);
      return;
    case 16:
      row[index * 2] = static_cast<uint8_t>(value);
      row[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
      return;
    case 24:
      row[index * 3] = static_cast<uint8_t>(value);
      row[index * 3 + 1] = static_cast<uint8_t>(value >> 8);
      row[index * 3 + 2] = static_cast<uint8_t>(value >> 16);
      return;
    default: {
      const uint32_t bit = index * bits;
      const unsigned shift = 8 - bits - (bit & 7);
      const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
      row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    }
  }
}

// 15-bit HiColor to 16-bit (the lowest green bit repeated) and back.
uint32_t To565(uint32_t p) {
  // Red and green move up one place, while mask 0x3F keeps blue and leaves a copy of the lowest
  // green bit in bit 5. So 0x0020 becomes 0x0060.
  return ((p << 1) & 0xFFC0) | (p & 0x3F);
}
// Drops the sixth green bit and moves the rest down, so 0x0060 gives 0x0020 again and a value
// survives To565 followed by To555.
uint32_t To555(uint32_t p) {
  return ((p >> 1) & 0x7FE0) | (p & 0x1F);
}

// Clips one axis: source start and length against the image, destination against bounds.
// Returns false when nothing is left.
bool ClipAxis(int32_t& source, int32_t& length, int32_t& d1, int32_t& d2, int32_t size,
              bool has_image, int32_t low, int32_t high, uint32_t& step) {
  // A negative source start skips the missing pixels on both sides: source -3 with length 10
  // leaves length 7, and the destination starts 3 further on.
  if (source < 0) {
    length += source;
    d1 -= source;
    source = 0;
  }
  if (has_image && source + length > size) length = size - source;
  // What is cut off before the low bound must also be skipped in the source, or the picture would
  // slide instead of being cut.
  if (d1 < low) {
    length -= low - d1;
    source += low - d1;
    d1 = low;
  }
  if (d2 > high) {
    length = high - d1 + 1;
    d2 = high;
  }
  // Step is the source distance per destination pixel in 16.16 fixed point, and 0x10000 means one
  // to one. The added 1 makes up for the division rounding down: 2 pixels stretched over 6 give
  // 21846, so pixel 3 reaches 65538 and reads source 1, where 21845 would give 65535 and still
  // read source 0.
  const int32_t dl = d2 - d1 + 1;
  step = 0x10000;
  if (dl != length && dl > 0 && length > 0)
    step = static_cast<uint32_t>((static_cast<uint64_t>(length) << 16) / static_cast<uint32_t>(dl) +
                                 1);
  return length > 0 && dl > 0;
}

}  // namespace

// Runs one request in either direction. The image number, not the operation, decides whether a new
// image is made, so a get with a nonzero image captures into that existing record. The low byte of
// the operation picks how pixels combine, and kClipToWindow only changes the bounds.
uint16_t TransferEngine::TransferImage(const TransferRequest& request) {
  DrawingSurface& s = surface_;
  const uint8_t op = static_cast<uint8_t>(request.operation);
  const bool window = (request.operation & kClipToWindow) != 0;
  uint16_t image = request.image;
  const bool has_image = image != 0;
  int32_t xsize = 0, ysize = 0;
  if (has_image) {
    ImageRecordView rec(heap_.data(), image);
    xsize = rec.xsize();
    ysize = rec.ysize();
  }
  // 1: clipping
  int32_t sx = request.source_x, sy = request.source_y, width = request.width,
          height = request.height;
  int32_t x1 = request.x1, y1 = request.y1, x2 = request.x2, y2 = request.y2;
  // Both kinds of bounds are inclusive, as ClipAxis expects.
  const ClipRect bounds = window ? s.clip : ClipRect{0, 0, s.limits.max_x, s.limits.max_y};
  uint32_t hstep = 0, vstep = 0;
  // With nothing left on either axis the image comes back untouched. For a capture that is 0, so a
  // caller gets 0 for a rectangle wholly outside the bounds as well as for lack of memory.
  if (!ClipAxis(sx, width, x1, x2, xsize, has_image, bounds.min_x, bounds.max_x, hstep) ||
      !ClipAxis(sy, height, y1, y2, ysize, has_image, bounds.min_y, bounds.max_y, vstep))
    return image;
  // 2: a capture makes its image
  if (!has_image) {
    // The new image still counts the columns and rows clipped off at the left and top, because sx
    // and sy have moved past them. Capturing x -5 to 14 with a low bound of 0 leaves sx 5 and
    // width 15, so the image is 20 wide and its first 5 columns are not written here.
    image = CreateImage(heap_, handles_, static_cast<uint16_t>(sx + width),
                        static_cast<uint16_t>(sy + height), s.bits_per_pixel, s.extra_planes());
    if (image == 0) return 0;
    ImageRecordView rec(heap_.data(), image);
    // Subtracting sx gives back the unclipped left edge, -5 in that case, so PutAtPosition with
    // the current point at 0,0 puts the pixels where they came from.
    rec.set_xoff(static_cast<int16_t>(x1 - sx));
    rec.set_yoff(static_cast<int16_t>(y1 - sy));
    rec.set_mode_name(s.current_mode);
  }
  // The view is made again because image may now be the record just created. A record without a
  // band handle has no pixels to move.
  ImageRecordView rec(heap_.data(), image);
  if (rec.handle() == 0) return image;
  const bool get = op == kOpGet;
  const uint32_t bits = rec.bits();
  const uint32_t screen_bits = s.bits_per_pixel;
  const bool unchained =
      s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes;
  // the unchained layout keeps every fourth pixel in one of four planes: a pass per plane
  const int screen_planes = unchained                                      ? 4
                            : s.state.plane_family == PlaneFamily::kPacked ? 1
                                                                           : s.extra_planes() + 1;
  const int image_planes = rec.extra_planes() + 1;
  // A masked put needs exactly one plane more than the screen has, and the last one is the mask.
  // With any other plane count the operation acts as a plain put.
  const bool masked = op == kOpMaskedPut && image_planes == s.extra_planes() + 2;
  const uint32_t row_bytes = rec.row_bytes();
  const uint32_t plane_bytes = uint32_t{rec.plane_paragraphs()} * 16;
  // At least 1, since the row walk divides by it.
  const uint16_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  // HiColor layouts told apart by the second character of the mode names
  const char image_kind = SecondChar(rec.mode_name()), screen_kind = SecondChar(s.current_mode);
  const bool to565 = bits == 16 && image_kind == '1' && screen_kind == '2';
  const bool to555 = bits == 16 && image_kind == '2' && screen_kind == '1';
  const int32_t dh = y2 - y1 + 1;
  const uint8_t pixel_mask =
      static_cast<uint8_t>(screen_bits >= 8 ? 0xFF : (1u << screen_bits) - 1);
  pc::Memory& memory = handles_.machine().memory();
  std::vector<uint8_t> screen_row;
  // Byte copies need pixels that go over unchanged and one to one across the row. The vertical
  // step doesn't matter, because scaling in that direction only repeats or skips whole rows.
  const bool plain_copy =
      op == kOpPut && hstep == 0x10000 && !to565 && !to555 && !unchained && bits == screen_bits;
  // 5: the band walk
  uint16_t open_band = 0;
  uint32_t band_linear = 0;
  // Makes band the open one, closing the previous one first; 0 means none is open yet. A capture
  // has written to the band and closes it with HandleTouchClose, a put has only read it. The
  // address in band_linear belongs to the band now open.
  auto open = [&](uint16_t band) {
    if (band == open_band) return;
    if (open_band != 0) {
      if (get)
        handles_.HandleTouchClose(open_band);
      else
        handles_.HandleClose(open_band);
    }
    open_band = band;
    band_linear = handles_.HandleOpen(band).Linear();
  };
  // The source row advances in 16.16 fixed point: with a step of 32769, rows 0 and 1 read source
  // row 0 and row 2 reads source row 1.
  uint64_t vacc = 0;
  for (int32_t j = 0; j < dh; ++j, vacc += vstep) {
    const int32_t src_row = sy + static_cast<int32_t>(vacc >> 16);
    // Stops before a row beyond the image, whose band number and address would be wrong.
    if (src_row >= (has_image ? ysize : sy + height)) break;
    // Bands have consecutive handles. With 64 rows to a band, source row 130 is row 2 of the third
    // band.
    open(static_cast<uint16_t>(rec.handle() + src_row / band_rows));
    const uint32_t row_at = band_linear + static_cast<uint32_t>(src_row % band_rows) * row_bytes;
    const int y = y1 + j;
    for (int p = 0; p < screen_planes; ++p) {
      if (screen_planes > 1 || s.state.plane_family != PlaneFamily::kPacked)
        s.SelectPlane(static_cast<uint8_t>(p));
      // An unchained screen spreads its pixels over planes, but the image keeps them together in
      // plane 0, so each pass reads the same image plane.
      const int image_plane = unchained ? 0 : p;
      // An image with fewer planes than the screen has no source for the rest: puts take 0 there
      // and captures skip them.
      uint8_t* plane =
          image_plane < image_planes ? memory.Raw() + row_at + image_plane * plane_bytes : nullptr;
      const uint8_t* mask =
          masked ? memory.Raw() + row_at + (image_planes - 1) * plane_bytes : nullptr;
      // the screen bytes the destination pixels lie in
      int32_t first_x = x1, last_x = x2;
      uint32_t first_byte = 0, count = 0;
      auto locate = [&](int32_t px) -> uint32_t {
        if (unchained) return static_cast<uint32_t>(px) / 4;
        if (screen_bits > 8) return static_cast<uint32_t>(px) * (screen_bits == 24 ? 3 : 2);
        return (static_cast<uint32_t>(px) * screen_bits) / 8;
      };
      if (unchained) {
        // Narrows the span to the columns this plane holds, those with x mod 4 equal to p. From x1
        // 5, plane 2 starts at 6. A narrow rectangle may have none in a plane.
        first_x = x1 + ((p - x1) & 3);
        last_x = x2 - ((x2 - p) & 3);
        if (first_x > last_x) continue;
      }
      first_byte = locate(first_x);
      count = locate(last_x) - first_byte + (screen_bits > 8 ? (screen_bits == 24 ? 3 : 2) : 1);
      screen_row.resize(count);
      // Puts read the screen too: the edge bytes may hold pixels outside the rectangle, and some
      // operations need the old value.
      s.ReadRowBytes(y, first_byte, screen_row.data(), count);
      // Base is the x of the first pixel in the buffer, in units of 4 columns when unchained. At 1
      // bit, x 10 lies in byte 1, so base is 8 and the pixel is at index 2.
      const uint32_t base = unchained         ? static_cast<uint32_t>(first_x) / 4
                            : screen_bits > 8 ? static_cast<uint32_t>(first_x)
                                              : first_byte * 8 / screen_bits;
      // a plain put of whole bytes: pixels at the same place in their bytes on both sides
      // are copied as bytes, only the first and last screen bytes pixel by pixel
      int32_t bulk_from = last_x + 1, bulk_to = last_x;
      if (plain_copy && plane != nullptr) {
        const uint32_t pixels_per_byte = bits >= 8 ? 1 : 8 / bits;
        const uint32_t source0 = static_cast<uint32_t>(sx);
        const uint32_t at0 = static_cast<uint32_t>(first_x) - base;
        // Copying bytes works only if source and screen pixels start at the same place in their
        // bytes. At 1 bit, source 2 going to x 10 to 37 qualifies: of the four screen bytes the
        // middle two are copied, covering x 16 to 31, and 10 to 15 and 32 to 37 go one by one.
        if (source0 % pixels_per_byte == at0 % pixels_per_byte) {
          const uint32_t bytes_per_pixel = bits >= 8 ? bits / 8 : 1;
          // whole screen bytes strictly inside the row when pixels share bytes
          const uint32_t inner_first = pixels_per_byte > 1 ? 1 : 0;
          const uint32_t inner_end = pixels_per_byte > 1 ? count - 1 : count;
          if (inner_end > inner_first) {
            const uint32_t source_byte = bits >= 8
                                             ? source0 * bytes_per_pixel
                                             : (source0 - at0 % pixels_per_byte) / pixels_per_byte;
            std::memcpy(screen_row.data() + inner_first, plane + source_byte + inner_first,
                        inner_end - inner_first);
            bulk_from = first_x + static_cast<int32_t>(inner_first * pixels_per_byte -
                                                       (pixels_per_byte > 1 ? at0 : 0));
            bulk_to = bits >= 8
                          ? last_x
                          : bulk_from +
                                static_cast<int32_t>((inner_end - inner_first) * pixels_per_byte) -
                                1;
          }
        }
      }
      for (int32_t x = first_x; x <= last_x; x += unchained ? 4 : 1) {
        // Jumps over the pixels already copied; the loop's own increment then moves past bulk_to.
        if (x == bulk_from) {
          x = bulk_to;
          continue;
        }
        // Counted from x1 rather than first_x, so that each unchained pass finds its own source
        // columns.
        const int32_t i = x - x1;
        const uint32_t source = static_cast<uint32_t>(sx) +
                                static_cast<uint32_t>((static_cast<uint64_t>(i) * hstep) >> 16);
        const uint32_t at =
            (unchained ? static_cast<uint32_t>(x) / 4 : static_cast<uint32_t>(x)) - base;
        if (get) {
          if (plane != nullptr)
            SetPixel(plane, source, bits, GetPixel(screen_row.data(), at, screen_bits));
          continue;
        }
        uint32_t v = plane != nullptr ? GetPixel(plane, source, bits) : 0;
        if (to565) v = To565(v);
        if (to555) v = To555(v);
        const uint32_t old = GetPixel(screen_row.data(), at, screen_bits);
        uint32_t result = v;
        switch (op) {
          case kOpXorPut:
            result = old ^ v;
            break;
          case kOpMaskedPut:
            // Mask bits of 1 keep the screen, bits of 0 clear it, and the image bits are then
            // added. Mask 1 with image 0 therefore leaves the pixel as it was.
            if (mask != nullptr) result = (old & GetPixel(mask, source, bits)) | v;
            break;
          case kOpTransparentPut:
            if ((v & (screen_bits >= 8 ? 0xFFFFFFu : pixel_mask)) == transparent_byte) result = old;
            break;
          default:
            break;
        }
        SetPixel(screen_row.data(), at, screen_bits, result);
      }
      // Goes to the same plane the row was read from, so SelectPlane must not be called between
      // the read and this write.
      if (!get) s.WriteRowBytes(y, first_byte, screen_row.data(), count);
    }
  }
  if (open_band != 0) {
    if (get)
      handles_.HandleTouchClose(open_band);
    else
      handles_.HandleClose(open_band);
  }
  // The loop leaves its last plane selected, so the recorded plane no longer holds.
  if (screen_planes > 1) s.state.current_plane = kUnknownPlane;
  return image;
}

// --- entry points -------------------------------------------------------------------------------

uint16_t TransferEngine::PutAtPosition(uint16_t image) {
  // The record is read before TransferImage runs, so image must not be 0 here. The stored offsets
  // are added to the current point, and the result is clipped to the window.
  ImageRecordView rec(heap_.data(), image);
  const int16_t x = static_cast<int16_t>(surface_.point_x + rec.xoff());
  const int16_t y = static_cast<int16_t>(surface_.point_y + rec.yoff());
  TransferRequest r{
      image,
      0,
      0,
      static_cast<int16_t>(rec.xsize()),
      static_cast<int16_t>(rec.ysize()),
      x,
      y,
      static_cast<int16_t>(x + rec.xsize() - 1),
      static_cast<int16_t>(y + rec.ysize() - 1),
      static_cast<uint16_t>((surface_.xor_drawing ? kOpXorPut : kOpPut) | kClipToWindow)};
  return TransferImage(r);
}

// Takes the corners in either order and counts both, so x 10 to 19 is 10 pixels wide.
uint16_t TransferEngine::GetRectangle(int16_t x2, int16_t y2) {
  int16_t x1 = surface_.point_x, y1 = surface_.point_y;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  TransferRequest r{0,
                    0,
                    0,
                    static_cast<int16_t>(x2 - x1 + 1),
                    static_cast<int16_t>(y2 - y1 + 1),
                    x1,
                    y1,
                    x2,
                    y2,
                    static_cast<uint16_t>(kOpGet | kClipToWindow)};
  return TransferImage(r);
}

// Both source corners are included. The destination runs from the current point to x2, y2 and is
// not reordered: an end left of or above the current point draws nothing. Only the screen limits
// clip it.
uint16_t TransferEngine::PutScaled(uint16_t image, int16_t sx, int16_t sy, int16_t sx2, int16_t sy2,
                                   int16_t x2, int16_t y2) {
  TransferRequest r{image,
                    sx,
                    sy,
                    static_cast<int16_t>(sx2 - sx + 1),
                    static_cast<int16_t>(sy2 - sy + 1),
                    surface_.point_x,
                    surface_.point_y,
                    x2,
                    y2,
                    kOpPut};
  return TransferImage(r);
}

// Draws the whole image at a given place, ignoring its stored offsets and the window.
uint16_t TransferEngine::PutAt(uint16_t image, int16_t x, int16_t y) {
  ImageRecordView rec(heap_.data(), image);
  TransferRequest r{image,
                    0,
                    0,
                    static_cast<int16_t>(rec.xsize()),
                    static_cast<int16_t>(rec.ysize()),
                    x,
                    y,
                    static_cast<int16_t>(x + rec.xsize() - 1),
                    static_cast<int16_t>(y + rec.ysize() - 1),
                    kOpPut};
  return TransferImage(r);
}

uint16_t TransferEngine::PutWindowed(uint16_t image) {
  ImageRecordView rec(heap_.data(), image);
  const ClipRect& w = surface_.clip;
  // Here the offsets choose which part of the image shows. The left edge is rounded down to a
  // whole byte, which relies on pixels_per_byte being a power of two: 13 with 8 pixels per byte
  // becomes 8.
  const int16_t sx = static_cast<int16_t>(rec.xoff() & ~(surface_.pixels_per_byte - 1));
  const int16_t sy = rec.yoff();
  // Limiting the size to the window replaces the window clip. An offset past the end of the image
  // gives no positive width, and TransferImage then draws nothing.
  const int16_t width =
      static_cast<int16_t>(std::min<int32_t>(rec.xsize() - sx, w.max_x - w.min_x + 1));
  const int16_t height =
      static_cast<int16_t>(std::min<int32_t>(rec.ysize() - sy, w.max_y - w.min_y + 1));
  TransferRequest r{image,
                    sx,
                    sy,
                    width,
                    height,
                    w.min_x,
                    w.min_y,
                    static_cast<int16_t>(w.min_x + width - 1),
                    static_cast<int16_t>(w.min_y + height - 1),
                    kOpPut};
  return TransferImage(r);
}

}  // namespace kesto
