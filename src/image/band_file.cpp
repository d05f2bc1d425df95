// Mapping an image's bands onto a file and reading them all at once.
#include "image/band_file.h"

#include "image/image_record.h"
#include "memory/handle_manager.h"

namespace kesto {

uint16_t PlaneEntry(HandleManager& handles, uint16_t band, int plane) {
  uint16_t entry = band;
  for (int k = 0; k < plane && entry != 0; ++k) entry = handles.Entry(entry).attached();
  return entry;
}

void MapBandsOnFile(HandleManager& handles, ImageRecordView image, uint16_t file, uint32_t offset,
                    bool top_down) {
  const uint16_t first = image.handle();
  if (first == 0) return;
  const uint32_t row_bytes = image.row_bytes();
  if (top_down && row_bytes <= 0x7FFF) {
    // a negative row length maps the group from its last band and reverses each band's rows
    for (uint16_t h = first;; ++h) {
      HandleEntry e = handles.Entry(h);
      e.set_row_length(static_cast<int16_t>(-static_cast<int32_t>(row_bytes)));
      if (!e.has(kHandleGroupContinues)) break;
    }
    handles.HandleMap(first, file, offset);
    return;
  }
  if (top_down) {
    // rows too long for a row length: one row a band, so the bands map in reverse order
    const uint32_t rows = image.ysize();
    for (uint32_t band = 0; band < rows; ++band) {
      handles.HandleMapEntry(static_cast<uint16_t>(first + band), file,
                             offset + (rows - 1 - band) * row_bytes);
    }
    return;
  }
  handles.HandleMap(first, file, offset);
}

void MapPackedEntry(HandleManager& handles, uint16_t entry, uint16_t file, uint32_t offset,
                    uint32_t packed_bytes, uint8_t method) {
  HandleEntry e = handles.Entry(entry);
  e.set_packing(method);
  e.set_packed_size(packed_bytes);
  handles.HandleMapEntry(entry, file, offset);
}

void ReadBandsNow(HandleManager& handles, ImageRecordView image) {
  const uint16_t first = image.handle();
  if (first == 0) return;
  for (uint16_t h = first;; ++h) {
    handles.HandleOpen(h);
    handles.HandleClose(h);
    if (!handles.Entry(h).has(kHandleGroupContinues)) break;
  }
}

uint32_t BandBytes(ImageRecordView image) {
  const uint32_t plane = uint32_t{image.band_rows()} * image.row_bytes();
  return image.extra_planes() == 0 ? plane
                                   : (image.extra_planes() + 1u) * (image.plane_paragraphs() * 16u);
}

}  // namespace kesto
