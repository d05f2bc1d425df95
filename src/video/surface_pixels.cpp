// The three primitives all drawing rests on: writing a pixel, reading a pixel and filling a
// rectangle, for every pixel size, plane family and interleave.
#include <algorithm>
#include <array>

#include "pc/machine.h"
#include "video/surface.h"
#include "video/video_hardware.h"

namespace kesto {
namespace {

// Writes, reads and fills pixels in video memory, choosing a route by pixel size, plane family and
// interleave. Pixels of a byte or more are addressed directly; smaller ones share a byte, so the
// rotates here move a pixel's bits between the low end and their place. A bank is selected before
// each address is used. Sub-byte work goes plane by plane through the surface's plane stepping, or
// through the VGA graphics controller. Code that writes the plane registers itself then sets
// state.current_plane to kUnknownPlane, because the remembered plane no longer matches the
// hardware.
constexpr uint8_t RotateRight(uint8_t v, unsigned r) {
  r &= 7;
  return static_cast<uint8_t>((v >> r) | (v << ((8 - r) & 7)));
}
// Undoes RotateRight with the same count, so ReadPixel can bring a pixel down to the low bits:
// 0x40 rotated left by 2 gives 0x01. Masking the opposite shift with 7 makes a count of 0 return v
// unchanged.
constexpr uint8_t RotateLeft(uint8_t v, unsigned r) {
  r &= 7;
  return static_cast<uint8_t>((v << r) | (v >> ((8 - r) & 7)));
}

// Compares as unsigned 16-bit values, so a negative coordinate turns into a large one: x = -1
// becomes 65535 and fails against a max_x of 639.
bool InsideUnsigned(int16_t x, int16_t y, const ClipRect& c) {
  const auto ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
  return ux >= static_cast<uint16_t>(c.min_x) && ux <= static_cast<uint16_t>(c.max_x) &&
         uy >= static_cast<uint16_t>(c.min_y) && uy <= static_cast<uint16_t>(c.max_y);
}

}  // namespace

// Stores the point before the clip test, so a pixel outside the window still moves the current
// point though nothing is drawn. Unless no_cli is set, a drawn pixel leaves interrupts enabled,
// whatever their state was on entry.
void DrawingSurface::PlotPixelColour(int16_t x, int16_t y, uint32_t colour) {
  // 1-2
  point_x = x;
  point_y = y;
  // The row count is tested besides the clip window because y indexes the row table next.
  if (!InsideUnsigned(x, y, clip) || y >= row_count()) return;
  pc::Memory& memory = hw_.machine().memory();
  const RowEntry row = rows_[static_cast<size_t>(y)];
  const bool banks_are_handles = drawing_redirected && redirection_active();
  // An address in the row with the carry of the 16-bit addition into the bank.
  auto address = [&](uint32_t byte) {
    const uint32_t a = uint32_t{row.offset} + byte;
    // A row may run over a 64 KB edge: offset 0xFF00 plus byte 0x200 is 0x10100, which selects the
    // next bank and offset 0x0100. While drawing is redirected the row's bank value is a handle,
    // so no carry may be added to it.
    SelectBankIfNeeded(banks_are_handles ? row.bank : static_cast<uint16_t>(row.bank + (a >> 16)));
    return Linear(static_cast<uint16_t>(a));
  };
  if (!no_cli) hw_.DisableInterrupts();
  // 3: one pixel per byte or more
  if (pixels_per_byte == 1) {
    if (interleave == kUnchained && state.plane_family == PlaneFamily::kVgaPlanes) {
      // Four neighbouring pixels share one address, one in each plane: x = 5 lies in plane 1, with
      // map mask 2, at byte 1 of the row.
      const uint8_t plane = static_cast<uint8_t>(x & 3);
      hw_.WriteIndexed(kSequencerIndex, 0x02, static_cast<uint8_t>(1u << plane));
      // The map mask governs writes and this register governs reads, so both must name the same
      // plane or the xor below would read another pixel.
      hw_.WriteIndexed(kGraphicsIndex, 0x04, plane);
      state.current_plane = kUnknownPlane;
      const uint32_t at = address(static_cast<uint16_t>(x) / 4u);
      uint8_t v = static_cast<uint8_t>(colour);
      if (xor_drawing) v ^= memory.Read8(at);
      memory.Write8(at, v);
    } else if (bits_per_pixel > 8) {
      const uint32_t bytes = BytesPerPixel();
      const uint32_t at = address(static_cast<uint16_t>(x) * bytes);
      // The lowest byte goes first: colour 0x123456 in a 24-bit mode is stored as 56, 34, 12.
      for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t v = static_cast<uint8_t>(colour >> (8 * i));
        if (xor_drawing) v ^= memory.Read8(at + i);
        memory.Write8(at + i, v);
      }
    } else {
      const uint32_t at = address(static_cast<uint16_t>(x));
      uint8_t v = static_cast<uint8_t>(colour);
      if (xor_drawing) v ^= memory.Read8(at);
      memory.Write8(at, v);
    }
  } else {
    PlotSubByte(row.offset, row.bank, x, colour);
  }
  // 5
  if (!no_cli) hw_.EnableInterrupts();
}

// Plots a pixel that shares its byte with others, from a row's offset and bank and without any
// clipping. On VGA planes the graphics controller merges the pixel into all planes; in the other
// families the loop merges it by hand, one plane at a time.
void DrawingSurface::PlotSubByte(uint16_t offset, uint16_t bank, int16_t x, uint32_t colour) {
  pc::Memory& memory = hw_.machine().memory();
  const bool banks_are_handles = drawing_redirected && redirection_active();
  const uint32_t a = uint32_t{offset} + ((uint32_t{static_cast<uint16_t>(x)} << pixel_shift) >> 3);
  SelectBankIfNeeded(banks_are_handles ? bank : static_cast<uint16_t>(bank + (a >> 16)));
  const uint32_t at = Linear(static_cast<uint16_t>(a));
  // The rotation that carries the pixel from the low bits to its place, counted from the left of
  // the byte. With 1 bit per pixel, x = 10 gives r = 3, and 0x01 becomes 0x20, the third bit from
  // the left.
  const unsigned r = ((static_cast<unsigned>(x) & (pixels_per_byte - 1u)) + 1u) * bits_per_pixel;
  if (state.plane_family == PlaneFamily::kVgaPlanes) {
    // through the logical functions of the graphics controller, all planes at once
    hw_.WriteIndexed(kGraphicsIndex, 0x01, 0);
    // With the XOR function, the map mask set to the colour flips the pixel's bit just in the
    // planes whose colour bit is 1.
    if (xor_drawing) {
      hw_.WriteIndexed(kGraphicsIndex, 0x03, 0x18);
      hw_.WriteIndexed(kSequencerIndex, 0x02, static_cast<uint8_t>(colour));
      // The value read is dropped; the read is there to load the latches, which the controller
      // combines with the byte written next.
      memory.Read8(at);
      memory.Write8(at, RotateRight(0x01, r));
    } else {
      // Replacing takes two passes, since OR cannot clear a bit. AND with a single 0 bit clears
      // the pixel in all four planes, then OR sets it in the planes of the colour: colour 5 sets
      // planes 0 and 2.
      hw_.WriteIndexed(kGraphicsIndex, 0x03, 0x08);
      hw_.WriteIndexed(kSequencerIndex, 0x02, 0x0F);
      memory.Read8(at);
      memory.Write8(at, RotateRight(0xFE, r));
      hw_.WriteIndexed(kGraphicsIndex, 0x03, 0x10);
      hw_.WriteIndexed(kSequencerIndex, 0x02, static_cast<uint8_t>(colour));
      memory.Read8(at);
      memory.Write8(at, RotateRight(0x01, r));
    }
    // Puts the function back to plain replacement; otherwise later writes would still be combined
    // with the latches.
    hw_.WriteIndexed(kGraphicsIndex, 0x03, 0x00);
    state.current_plane = kUnknownPlane;
    return;
  }
  // Keeps the neighbours in the byte. With 2 bits per pixel and x = 1 the pixel covers 0x30, so
  // keep is 0xCF.
  const uint8_t keep = static_cast<uint8_t>(~RotateRight(static_cast<uint8_t>(pixel_mask), r));
  FirstPlane();
  do {
    const uint32_t plane_at = Linear(static_cast<uint16_t>(a));
    const uint8_t v = RotateRight(static_cast<uint8_t>(colour & pixel_mask), r);
    const uint8_t old = memory.Read8(plane_at);
    memory.Write8(plane_at, xor_drawing ? static_cast<uint8_t>(old ^ v)
                                        : static_cast<uint8_t>((old & keep) | v));
    // The lowest colour bits belong to the first plane; each further plane takes the next ones up.
    colour >>= bits_per_pixel;
  } while (!NextPlane());
  (void)at;
}

// Returns the colour, or -1 outside the clip window or the row table. The pixel's place is worked
// out as in plotting, but the current point and the interrupt flag are left alone.
int32_t DrawingSurface::ReadPixel(int16_t x, int16_t y) {
  if (x < clip.min_x || x > clip.max_x || y < clip.min_y || y > clip.max_y || y >= row_count())
    return -1;
  pc::Memory& memory = hw_.machine().memory();
  const RowEntry row = rows_[static_cast<size_t>(y)];
  const bool banks_are_handles = drawing_redirected && redirection_active();
  auto address = [&](uint32_t byte) {
    const uint32_t a = uint32_t{row.offset} + byte;
    SelectBankIfNeeded(banks_are_handles ? row.bank : static_cast<uint16_t>(row.bank + (a >> 16)));
    return Linear(static_cast<uint16_t>(a));
  };
  const auto ux = static_cast<uint32_t>(x);
  // Shift 4 covers the 16-bit and the 24-bit pixels, so the byte offset comes from BytesPerPixel
  // and not from the shift. A 24-bit pixel adds its third byte as bits 16 to 23.
  if (pixel_shift == 4) {
    const uint32_t at = address(ux * BytesPerPixel());
    uint32_t value = memory.Read16(at);
    if (bits_per_pixel == 24) value |= uint32_t{memory.Read8(at + 2)} << 16;
    return static_cast<int32_t>(value);
  }
  if (pixel_shift == 3) {
    if (interleave == kUnchained && state.plane_family == PlaneFamily::kVgaPlanes) {
      // Reading needs just the read plane, so the map mask stays as it was; the remembered plane
      // is still dropped because the two may now differ.
      hw_.WriteIndexed(kGraphicsIndex, 0x04, static_cast<uint8_t>(ux & 3));
      state.current_plane = kUnknownPlane;
      return memory.Read8(address(ux / 4));
    }
    return memory.Read8(address(ux));
  }
  const uint32_t a = uint32_t{row.offset} + ((ux << pixel_shift) >> 3);
  SelectBankIfNeeded(banks_are_handles ? row.bank : static_cast<uint16_t>(row.bank + (a >> 16)));
  const unsigned r = ((ux & (pixels_per_byte - 1u)) + 1u) * bits_per_pixel;
  uint32_t value = 0;
  // Runs from the last plane down, because each step shifts the value up and the first plane must
  // end lowest, as PlotSubByte stored it. One-bit planes read as 0, 1, 0, 1 give colour 5.
  LastPlane();
  do {
    const uint8_t byte = memory.Read8(Linear(static_cast<uint16_t>(a)));
    value = (value << bits_per_pixel) | (RotateLeft(byte, r) & pixel_mask);
  } while (!PreviousPlane());
  return static_cast<int32_t>(value & max_colour);
}

// Fills a rectangle whose corners are both included and may come in any order. It hands the
// helpers ordered coordinates that are not negative and rows that exist, which their unsigned
// counts depend on.
void DrawingSurface::FillRectColour(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clipped,
                                    uint32_t colour) {
  // 1
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (clipped) {
    x1 = std::max(x1, clip.min_x);
    x2 = std::min(x2, clip.max_x);
    y1 = std::max(y1, clip.min_y);
    y2 = std::min(y2, clip.max_y);
    if (x1 > x2 || y1 > y2) return;
  }
  // unclipped fills trust their arguments, but never leave the row table
  y1 = std::max<int16_t>(y1, 0);
  y2 = std::min<int16_t>(y2, static_cast<int16_t>(row_count() - 1));
  x1 = std::max<int16_t>(x1, 0);
  // Catches what the limits above emptied: a rectangle wholly left of the screen has x2 below 0,
  // and an empty row table gives y2 = -1. Past this point such a width would wrap to a huge count.
  if (x1 > x2 || y1 > y2) return;
  if (pixels_per_byte == 1) {
    FillPacked(x1, y1, x2, y2, colour);
  } else {
    FillPlanesSlow(x1, y1, x2, y2, colour);
  }
}

// Builds the bytes of one row once and writes them to each row; with xor each row is read,
// combined and written back.
void DrawingSurface::FillPacked(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t colour) {
  pc::Memory& memory = hw_.machine().memory();
  if (interleave == kUnchained && state.plane_family == PlaneFamily::kVgaPlanes) {
    // four planes, each holding every fourth pixel: one pass per plane with its map mask
    for (int plane = 0; plane < 4; ++plane) {
      // The first and last pixel of this plane within the span. For x1 = 5, x2 = 14 and plane 2
      // they are 6 and 14, so count is 3: pixels 6, 10 and 14.
      const int first = (x1 + ((plane - x1) & 3)), last = x2 - ((x2 - plane) & 3);
      // A rectangle under four pixels wide misses some planes: x1 = x2 = 5 gives plane 2 first = 6
      // and last = 2.
      if (first > last) continue;
      hw_.WriteIndexed(kSequencerIndex, 0x02, static_cast<uint8_t>(1u << plane));
      hw_.WriteIndexed(kGraphicsIndex, 0x04, static_cast<uint8_t>(plane));
      const uint32_t count = static_cast<uint32_t>(last - first) / 4 + 1;
      std::vector<uint8_t> bytes(count, static_cast<uint8_t>(colour));
      for (int y = y1; y <= y2; ++y) {
        if (xor_drawing) {
          std::vector<uint8_t> old(count);
          ReadRowBytes(y, static_cast<uint32_t>(first) / 4, old.data(), count);
          for (uint32_t i = 0; i < count; ++i) old[i] ^= bytes[i];
          WriteRowBytes(y, static_cast<uint32_t>(first) / 4, old.data(), count);
        } else {
          WriteRowBytes(y, static_cast<uint32_t>(first) / 4, bytes.data(), count);
        }
      }
    }
    state.current_plane = kUnknownPlane;
    return;
  }
  const uint32_t bpp = bits_per_pixel > 8 ? BytesPerPixel() : 1;
  const uint32_t first = static_cast<uint32_t>(x1) * bpp;
  const uint32_t count = (static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1) + 1) * bpp;
  std::vector<uint8_t> fill(count);
  // Repeats the colour's bytes, lowest first, across the row; with 3 bytes per pixel the index i %
  // 3 starts again at each pixel.
  for (uint32_t i = 0; i < count; ++i) fill[i] = static_cast<uint8_t>(colour >> (8 * (i % bpp)));
  std::vector<uint8_t> row;
  for (int y = y1; y <= y2; ++y) {
    if (xor_drawing) {
      row.resize(count);
      ReadRowBytes(y, first, row.data(), count);
      for (uint32_t i = 0; i < count; ++i) row[i] ^= fill[i];
      WriteRowBytes(y, first, row.data(), count);
    } else {
      WriteRowBytes(y, first, fill.data(), count);
    }
  }
  (void)memory;
}

// Fills pixels smaller than a byte. Whole bytes on VGA planes go out in one pass; anything else is
// read, merged and written for each plane.
void DrawingSurface::FillPlanesSlow(int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                    uint32_t colour) {
  // 2: the byte span and the bits of its first and last byte that lie outside the rectangle
  const uint32_t first = (static_cast<uint32_t>(x1) << pixel_shift) >> 3;
  const uint32_t last = (static_cast<uint32_t>(x2) << pixel_shift) >> 3;
  const uint32_t n = last - first + 1;
  const unsigned left_bits = ((static_cast<unsigned>(x1) << pixel_shift) & 7);
  const unsigned right_bits = (((static_cast<unsigned>(x2) + 1) << pixel_shift) & 7);
  // Masks of the bits to keep at both ends. With 1 bit per pixel, x1 = 3 and x2 = 12 span bytes 0
  // and 1; left_bits 3 gives 0xE0 and right_bits 5 gives 0x07. A rectangle ending on a byte edge
  // has 0 bits and keeps nothing.
  const uint8_t keep_left = static_cast<uint8_t>(left_bits ? 0xFF << (8 - left_bits) : 0);
  const uint8_t keep_right = static_cast<uint8_t>(right_bits ? 0xFF >> right_bits : 0);
  std::vector<uint8_t> row(n);
  // 5: the fast case, all planes at once through set/reset
  if (state.extra_planes > 0 && state.plane_family == PlaneFamily::kVgaPlanes && !xor_drawing &&
      keep_left == 0 && keep_right == 0) {
    FirstPlane();
    hw_.WriteIndexed(kSequencerIndex, 0x02, static_cast<uint8_t>(max_colour));
    // With set/reset enabled for the planes, the controller stores the colour from its own
    // register, so the bytes in row do not decide the colour.
    hw_.WriteIndexed(kGraphicsIndex, 0x01, static_cast<uint8_t>(max_colour));
    hw_.WriteIndexed(kGraphicsIndex, 0x00, static_cast<uint8_t>(colour));
    std::fill(row.begin(), row.end(), 0xFF);
    for (int y = y1; y <= y2; ++y) WriteRowBytes(y, first, row.data(), n);
    // Set/reset must be off again, or later writes would store this colour in place of their data.
    hw_.WriteIndexed(kGraphicsIndex, 0x01, 0);
    state.current_plane = kUnknownPlane;
    return;
  }
  // 6: plane by plane
  FirstPlane();
  do {
    uint8_t fill = 0;
    const uint32_t bits = colour & pixel_mask;
    // Repeats this plane's colour bits over the byte: 2-bit colour 2 gives 0xAA.
    for (unsigned i = 0; i < pixels_per_byte; ++i)
      fill = static_cast<uint8_t>((fill << bits_per_pixel) | bits);
    for (int y = y1; y <= y2; ++y) {
      ReadRowBytes(y, first, row.data(), n);
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t keep = 0;
        // In a one-byte span both ends fall in the same byte, so the masks add up: x1 = 2 and x2 =
        // 4 at 1 bit per pixel keep 0xC7 and fill 0x38.
        if (i == 0) keep |= keep_left;
        if (i == n - 1) keep |= keep_right;
        row[i] = xor_drawing ? static_cast<uint8_t>(row[i] ^ (fill & ~keep))
                             : static_cast<uint8_t>((row[i] & keep) | (fill & ~keep));
      }
      WriteRowBytes(y, first, row.data(), n);
    }
    colour >>= bits_per_pixel;
  } while (!NextPlane());
}

}  // namespace kesto
