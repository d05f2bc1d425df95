// Copying whole planes between a buffer and the bands of an image.
#include "image/image_planes.h"

#include <algorithm>

#include "image/image_record.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"
#include "startup/program.h"

namespace kesto {

// Copies a whole plane (rows bottom up, no padding) into the bands of the image.
void StorePlane(Program& program, uint16_t image, int plane, const uint8_t* pixels) {
  ImageRecordView rec(program.data(), image);
  HandleManager& handles = program.handles();
  pc::Memory& memory = program.machine().memory();
  const uint32_t row_bytes = rec.row_bytes();
  const uint16_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  for (uint32_t row = 0; row < rec.ysize();) {
    const uint16_t band = static_cast<uint16_t>(rec.handle() + row / band_rows);
    const uint32_t rows = std::min<uint32_t>(band_rows, rec.ysize() - row);
    const uint32_t at =
        handles.HandleOpen(band).Linear() + plane * uint32_t{rec.plane_paragraphs()} * 16;
    memory.WriteBlock(at, {pixels + row * row_bytes, rows * row_bytes});
    handles.HandleTouchClose(band);
    row += rows;
  }
}

// Reads a whole plane out of the bands.
std::vector<uint8_t> LoadPlane(Program& program, uint16_t image, int plane) {
  ImageRecordView rec(program.data(), image);
  HandleManager& handles = program.handles();
  pc::Memory& memory = program.machine().memory();
  const uint32_t row_bytes = rec.row_bytes();
  const uint16_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  std::vector<uint8_t> pixels(row_bytes * rec.ysize());
  for (uint32_t row = 0; row < rec.ysize();) {
    const uint16_t band = static_cast<uint16_t>(rec.handle() + row / band_rows);
    const uint32_t rows = std::min<uint32_t>(band_rows, rec.ysize() - row);
    const uint32_t at =
        handles.HandleOpen(band).Linear() + plane * uint32_t{rec.plane_paragraphs()} * 16;
    memory.ReadBlock(at, {pixels.data() + row * row_bytes, rows * row_bytes});
    handles.HandleClose(band);
    row += rows;
  }
  return pixels;
}

}  // namespace kesto
