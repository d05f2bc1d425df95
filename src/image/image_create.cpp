// The band rule and the allocation of an image's bands.
#include "image/image_create.h"

#include "image/image_record.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"

namespace kesto {
namespace {

constexpr uint32_t kBandLimit = 16384;

}  // namespace

BandLayout BandsFor(uint16_t xsize, uint16_t ysize, uint8_t bits, uint8_t extra_planes) {
  BandLayout layout;
  // 1
  const uint32_t row_bytes = (uint32_t{bits} * xsize + 7) / 8;
  uint32_t band_rows = ysize;
  // 2-3
  auto band_size = [&](uint32_t rows) {
    const uint32_t plane = rows * row_bytes;
    return extra_planes ? (extra_planes + 1u) * ((plane + 15) / 16 * 16) : plane;
  };
  while (band_size(band_rows) > kBandLimit && band_rows >= 2) band_rows = (band_rows + 1) / 2;
  // 4
  layout.band_rows = static_cast<uint16_t>(band_rows);
  layout.plane_paragraphs = static_cast<uint16_t>((band_rows * row_bytes + 15) / 16);
  layout.band_count =
      band_rows == 0 ? 0 : static_cast<uint16_t>((uint32_t{ysize} + band_rows - 1) / band_rows);
  return layout;
}

uint16_t CreateImage(NearHeap& heap, HandleManager& handles, uint16_t xsize, uint16_t ysize,
                     uint8_t bits, uint8_t extra_planes) {
  const uint16_t record = heap.NearAllocZero(kKindImage, 1);
  if (record == 0) return 0;
  ImageRecordView image(heap.data(), record);
  image.set_xsize(xsize);
  image.set_ysize(ysize);
  image.set_bits(bits);
  image.set_extra_planes(extra_planes);
  const BandLayout layout = BandsFor(xsize, ysize, bits, extra_planes);
  image.set_band_rows(layout.band_rows);
  image.set_plane_paragraphs(layout.plane_paragraphs);
  const uint32_t row_bytes = image.row_bytes();
  if (row_bytes == 0 || ysize == 0) return record;
  // 5
  uint16_t first = 0;
  if (extra_planes == 0) {
    first = handles.HandleAllocSplit(row_bytes * ysize, layout.band_rows * row_bytes,
                                     static_cast<int16_t>(row_bytes));
  } else {
    const uint32_t plane = uint32_t{layout.plane_paragraphs} * 16;
    first =
        handles.HandleAllocSplit(plane * layout.band_count, plane, static_cast<int16_t>(row_bytes));
    for (uint8_t p = 0; first != 0 && p < extra_planes; ++p) {
      if (handles.HandleAttach(first) == 0) {
        handles.HandleFree(first);
        first = 0;
      }
    }
  }
  if (first == 0) {
    heap.NearFree(record);
    return 0;
  }
  image.set_handle(first);
  return record;
}

}  // namespace kesto
