// Mask planes and pre-shifted copies of clips.
#include "image/clip_copies.h"

#include <vector>

#include "image/image_create.h"
#include "image/image_planes.h"
#include "image/image_record.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

// Works on whole planes copied out to host vectors and stored back, with the leftmost pixel in the
// highest bits of a byte. AddMaskPlane attaches one more plane to a clip and derives it from the
// colour planes. MakeShiftedCopies fills the slots of an image list, each from the slot before it,
// through ShiftedCopy and ShiftPlane. A plane already attached as a mask is shifted along with the
// others, so such copies need no new one.
uint32_t GetPixel(const std::vector<uint8_t>& row, uint32_t x, uint32_t bits) {
  const uint32_t bit = x * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

void SetPixel(std::vector<uint8_t>& row, uint32_t x, uint32_t bits, uint32_t value) {
  const uint32_t bit = x * bits;
  // For 2-bit pixels, x = 5 starts at bit 10, which is byte 1 with a shift of 4. The depth must
  // divide 8, or a pixel would cross a byte boundary.
  const unsigned shift = 8 - bits - bit % 8;
  row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | ((value & ((1u << bits) - 1)) << shift));
}

// The plane of a `width`-pixel image moved right by `by` pixels into a plane of width + by.
std::vector<uint8_t> ShiftPlane(const std::vector<uint8_t>& plane, uint32_t width, uint32_t rows,
                                uint32_t bits, uint32_t by) {
  // The wider image may need another byte a row: 14 one-bit pixels take 2 bytes, and moved by 4
  // they take 3.
  const uint32_t in_row = (bits * width + 7) / 8, out_row = (bits * (width + by) + 7) / 8;
  std::vector<uint8_t> out(size_t{out_row} * rows);
  std::vector<uint8_t> source(in_row), shifted(out_row);
  for (uint32_t y = 0; y < rows; ++y) {
    std::copy_n(plane.begin() + y * in_row, in_row, source.begin());
    // SetPixel only ORs bits in, so leftovers of the previous row must go; the first `by` pixels
    // stay 0.
    std::fill(shifted.begin(), shifted.end(), 0);
    for (uint32_t x = 0; x < width; ++x) SetPixel(shifted, x + by, bits, GetPixel(source, x, bits));
    std::copy(shifted.begin(), shifted.end(), out.begin() + y * out_row);
  }
  return out;
}

// A copy of `image` moved right by `by` pixels, with the same offsets and palette-less.
uint16_t ShiftedCopy(Program& program, uint16_t image, uint32_t by) {
  ImageRecordView source(program.data(), image);
  const uint32_t width = source.xsize();
  // The record's width is 16 bits, so a wider copy is refused with the same 0 as a failed
  // creation.
  if (width + by > 0xFFFF) return 0;
  const uint16_t copy =
      CreateImage(program.heap(), program.handles(), static_cast<uint16_t>(width + by),
                  source.ysize(), source.bits(), source.extra_planes());
  if (copy == 0) return 0;
  ImageRecordView rec(program.data(), copy);
  rec.set_xoff(source.xoff());
  rec.set_yoff(source.yoff());
  rec.set_mode_name(source.mode_name());
  // Without bands there is no pixel data to move, so the bare record is the result.
  if (rec.handle() == 0) return copy;
  for (int p = 0; p <= source.extra_planes(); ++p) {
    const std::vector<uint8_t> plane = LoadPlane(program, image, p);
    const std::vector<uint8_t> moved = ShiftPlane(plane, width, source.ysize(), source.bits(), by);
    StorePlane(program, copy, p, moved.data());
  }
  return copy;
}

}  // namespace

bool AddMaskPlane(Program& program, uint16_t image) {
  Video& video = program.video();
  const DrawingSurface& s = video.surface();
  ImageRecordView rec(program.data(), image);
  // Having nothing to do counts as success. A clip that already has its mask has one plane more
  // than the mode, so a second call leaves it alone.
  if (!video.primitives().transparent || s.extra_planes() == 0 ||
      rec.extra_planes() != s.extra_planes() || rec.handle() == 0)
    return true;
  HandleManager& handles = program.handles();
  // Attached before the plane count is raised, so a failure leaves the record unchanged.
  if (handles.HandleAttach(rec.handle()) == 0) return false;
  const int colour_planes = rec.extra_planes() + 1;
  // Four colour planes mean 3 extra ones before and 4 after, with the mask as plane 4.
  rec.set_extra_planes(static_cast<uint8_t>(colour_planes));
  if (rec.bits() != 1) return true;
  // 1 where the pixel's bits across the planes make the transparent colour
  std::vector<std::vector<uint8_t>> planes;
  for (int p = 0; p < colour_planes; ++p) planes.push_back(LoadPlane(program, image, p));
  std::vector<uint8_t> mask(planes[0].size());
  const uint32_t transparent = video.primitives().transparent_colour;
  const uint32_t row_bytes = rec.row_bytes();
  for (uint32_t y = 0; y < rec.ysize(); ++y) {
    for (uint32_t x = 0; x < rec.xsize(); ++x) {
      const size_t at = size_t{y} * row_bytes + x / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      uint32_t colour = 0;
      // Plane p supplies bit p of the colour: a pixel set in planes 0 and 2 has colour 5.
      for (int p = 0; p < colour_planes; ++p)
        if (planes[p][at] & bit) colour |= 1u << p;
      if (colour != transparent) continue;
      mask[at] |= bit;
      for (int p = 0; p < colour_planes; ++p) planes[p][at] &= static_cast<uint8_t>(~bit);
    }
  }
  for (int p = 0; p < colour_planes; ++p) StorePlane(program, image, p, planes[p].data());
  StorePlane(program, image, colour_planes, mask.data());
  return true;
}

bool MakeShiftedCopies(Program& program, uint16_t list, int32_t shifts, bool mask) {
  if (shifts == 1) return true;
  DataSegment& data = program.data();
  const uint16_t first = data.Read16(list);
  if (first == 0) return true;
  const uint32_t bits = ImageRecordView(data, first).bits();
  // One-bit pixels give 8 to a byte; at 8 bits or more the result is 1 and the loop below makes no
  // copies.
  const uint32_t pixels_per_byte = bits != 0 && bits < 8 ? 8 / bits : 1;
  const uint32_t step = shifts >= 1 && shifts <= 8 ? 8 / static_cast<uint32_t>(shifts) : 1;
  const bool transparent = program.video().primitives().transparent;
  const uint8_t mode_planes = program.video().surface().extra_planes();
  for (uint32_t k = step; k < pixels_per_byte; k += step) {
    // Shifts add up along the list: with 4 shifts of one-bit pixels the step is 2, and slot 4 is
    // slot 2 moved by 2 more. An empty source slot ends the work without an error.
    const uint16_t from = data.Read16(static_cast<uint16_t>(list + 2 * (k - step)));
    if (from == 0) return true;
    const uint16_t copy = ShiftedCopy(program, from, step);
    if (copy == 0) return false;
    data.Write16(static_cast<uint16_t>(list + 2 * k), copy);  // the list owns it now
    // The copy is already in its slot, so it stays in the list even when the mask fails.
    if (mask && transparent && ImageRecordView(data, copy).extra_planes() == mode_planes &&
        !AddMaskPlane(program, copy))
      return false;
  }
  return true;
}

}  // namespace kesto
