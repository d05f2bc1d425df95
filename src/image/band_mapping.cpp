// Mapping bands onto a file, top-down files through the negative row length of the bands.
#include "image/band_mapping.h"

#include <algorithm>

#include "image/image_record.h"
#include "memory/handle_manager.h"

namespace kesto {

// Sets up the bands' row lengths where needed, maps the group from its first handle, then
// optionally opens and closes each band to read it. The bands must have consecutive handles.
void MapBandsOntoFile(HandleManager& handles, DataSegment& data, uint16_t image, uint16_t file,
                      uint32_t offset, bool first_row_on_top, bool preload) {
  ImageRecordView rec(data, image);
  const uint16_t first = rec.handle();
  if (first == 0) return;
  const uint32_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  // Rounded up so that a short last band counts: 100 rows at 30 a band give 4 bands.
  const auto bands = static_cast<uint16_t>((uint32_t{rec.ysize()} + band_rows - 1) / band_rows);
  if (first_row_on_top) {
    const auto row_length = static_cast<int16_t>(-static_cast<int32_t>(rec.row_bytes()));
    for (uint16_t k = 0; k < bands; ++k)
      handles.Entry(static_cast<uint16_t>(first + k)).set_row_length(row_length);
  }
  // The row lengths are in place before any band is opened below.
  handles.HandleMap(first, file, offset);
  if (!preload) return;
  for (uint16_t k = 0; k < bands; ++k) {
    handles.HandleOpen(static_cast<uint16_t>(first + k));
    handles.HandleClose(static_cast<uint16_t>(first + k));
  }
}

}  // namespace kesto
