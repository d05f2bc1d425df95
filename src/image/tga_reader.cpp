// The TGA reader: the 18-byte header, the identification field and any colour map skipped, an
// image record of the file's size and depth tagged as 15-bit HiColor ("S1") or 24-bit ("S3")
// data, its bands mapped onto the pixel rows. The descriptor's origin bit says whether the
// first row is the bottom one (the format's default) or the top one; right-to-left rows are
// refused, as are compressed data and depths other than 16 and 24.
#include "image/tga_reader.h"

#include "expr/expressions.h"
#include "expr/settings.h"
#include "image/band_mapping.h"
#include "image/image_create.h"
#include "image/image_record.h"
#include "image/picture_input.h"
#include "memory/near_heap.h"
#include "startup/program.h"
#include "video/mode_table.h"

namespace kesto {

LoadResult ReadTga(Program& program) {
  PictureInput input(program);
  // 1
  uint8_t h[18];
  if (!input.Read(h, 18)) return {0, LoadFailure::kFormat};
  if (h[2] != 2) return {0, LoadFailure::kFormat};
  const uint32_t map_bytes = h[1] != 0 ? uint32_t{Le16(h + 5)} * ((h[7] + 7u) / 8) : 0;
  if (!input.Skip(h[0] + map_bytes)) return {0, LoadFailure::kFormat};
  // 2
  const uint16_t width = Le16(h + 12), height = Le16(h + 14);
  const uint8_t depth = h[16];
  const bool right_to_left = (h[17] & 0x10) != 0, top_down = (h[17] & 0x20) != 0;
  if ((depth != 16 && depth != 24) || width == 0 || height == 0 || right_to_left)
    return {0, LoadFailure::kFormat};
  const uint32_t row_bytes = uint32_t{width} * (depth / 8);
  if (row_bytes > kMaxMappedRowBytes) return {0, LoadFailure::kMemory};
  if (uint64_t{row_bytes} * height > input.remaining()) return {0, LoadFailure::kFormat};
  const uint16_t image = CreateImage(program.heap(), program.handles(), width, height, depth, 0);
  if (image == 0) return {0, LoadFailure::kMemory};
  ImageRecordView rec(program.data(), image);
  rec.set_xoff(static_cast<int16_t>(Le16(h + 8)));
  rec.set_yoff(static_cast<int16_t>(Le16(h + 10)));
  rec.set_mode_name(MakeModeName('S', depth == 16 ? '1' : '3'));
  // 3
  MapBandsOntoFile(program.handles(), program.data(), image, input.file(),
                   input.start() + input.position(), top_down,
                   program.expr().settings().preload != 0);
  return {image, LoadFailure::kNone};
}

}  // namespace kesto
