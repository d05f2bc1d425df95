// The band rule and the allocation of an image's bands.
#include "image/image_create.h"

#include "image/image_record.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"

namespace kesto {
namespace {

// Works out how an image is cut into bands, then allocates its record and the handles for its
// pixels. CreateImage runs the steps in order: a zeroed record with size and layout, the band rows
// from BandsFor, then AllocateBands, which reads the size back from the record. The record must
// therefore be filled in before its bands are allocated.
constexpr uint32_t kBandLimit = 16384;

}  // namespace

// Halves the rows, rounding up, until all planes of one band fit the limit. An image of 640 by 480
// at 8 bits goes 480, 240, 120, 60, 30, 15: 30 rows need 19200 bytes, 15 need 9600, giving 600
// paragraphs and 32 bands. A single row is never cut, even when it exceeds the limit.
BandLayout BandsFor(uint16_t xsize, uint16_t ysize, uint8_t bits, uint8_t extra_planes) {
  BandLayout layout;
  // 1
  const uint32_t row_bytes = (uint32_t{bits} * xsize + 7) / 8;
  uint32_t band_rows = ysize;
  // 2-3
  auto band_size = [&](uint32_t rows) {  // wide: 65535 rows of 24-bit pixels pass 4 GB
    const uint64_t plane = uint64_t{rows} * row_bytes;
    return extra_planes ? (extra_planes + 1u) * ((plane + 15) / 16 * 16) : plane;
  };
  while (band_size(band_rows) > kBandLimit && band_rows >= 2) band_rows = (band_rows + 1) / 2;
  // 4
  layout.band_rows = static_cast<uint16_t>(band_rows);
  layout.plane_paragraphs = static_cast<uint16_t>((uint64_t{band_rows} * row_bytes + 15) / 16);
  // An image without rows has band_rows 0, which must not be divided by.
  layout.band_count =
      band_rows == 0 ? 0 : static_cast<uint16_t>((uint32_t{ysize} + band_rows - 1) / band_rows);
  return layout;
}

uint16_t CreateImageRecord(NearHeap& heap, uint16_t xsize, uint16_t ysize, uint8_t bits,
                           uint8_t extra_planes) {
  const uint16_t record = heap.NearAllocZero(kKindImage, 1);
  if (record == 0) return 0;
  ImageRecordView image(heap.data(), record);
  image.set_xsize(xsize);
  image.set_ysize(ysize);
  image.set_bits(bits);
  image.set_extra_planes(extra_planes);
  return record;
}

bool AllocateBands(HandleManager& handles, ImageRecordView image, uint16_t band_rows) {
  const uint32_t row_bytes = image.row_bytes();
  const uint8_t extra_planes = image.extra_planes();
  image.set_band_rows(band_rows);
  image.set_plane_paragraphs(static_cast<uint16_t>((uint32_t{band_rows} * row_bytes + 15) / 16));
  if (row_bytes == 0 || image.ysize() == 0 || band_rows == 0) return true;
  // no group of bands may reach 4 GB (the table holds far fewer handles anyway)
  const uint32_t plane = uint32_t{image.plane_paragraphs()} * 16;
  const uint64_t bands = (uint64_t{image.ysize()} + band_rows - 1) / band_rows;
  if (uint64_t{plane} * bands > 0xFFFFFFFFu) return false;
  // rows longer than a signed row length can say are kept as plain data (a negative row
  // length would mean rows stored bottom-up)
  const auto row_length = static_cast<int16_t>(row_bytes <= 0x7FFF ? row_bytes : 0);
  // 5
  uint16_t first = 0;
  // Without extra planes the bands hold just the image's bytes; with them each band is rounded up
  // to whole paragraphs.
  if (extra_planes == 0) {
    first = handles.HandleAllocSplit(row_bytes * image.ysize(), band_rows * row_bytes, row_length);
  } else {
    first = handles.HandleAllocSplit(static_cast<uint32_t>(plane * bands), plane, row_length);
    for (uint8_t p = 0; first != 0 && p < extra_planes; ++p) {
      if (handles.HandleAttach(first) == 0) {
        // A failed attach gives back the whole group, so the record never receives a handle with
        // planes missing.
        handles.HandleFree(first);
        first = 0;
      }
    }
  }
  if (first == 0) return false;
  image.set_handle(first);
  return true;
}

uint16_t CreateImage(NearHeap& heap, HandleManager& handles, uint16_t xsize, uint16_t ysize,
                     uint8_t bits, uint8_t extra_planes) {
  const uint16_t record = CreateImageRecord(heap, xsize, ysize, bits, extra_planes);
  if (record == 0) return 0;
  const BandLayout layout = BandsFor(xsize, ysize, bits, extra_planes);
  if (!AllocateBands(handles, ImageRecordView(heap.data(), record), layout.band_rows)) {
    // The record is freed here because AllocateBands leaves it to its caller.
    heap.NearFree(record);
    return 0;
  }
  return record;
}

}  // namespace kesto
