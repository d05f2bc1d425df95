// Rows written straight into the open band's resident block.
#include "image/band_writer.h"

#include <algorithm>

#include "image/image_record.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"

namespace kesto {

// Keeps at most one band open and hands out pointers into its block. Asking for a row in another
// band closes the old one first, so going through the rows in order opens each band once. Finish
// must follow the last row, or the last band stays open and its writes unreported.
BandWriter::BandWriter(HandleManager& handles, DataSegment& data, uint16_t image)
    : handles_(handles), memory_(handles.machine().memory()) {
  ImageRecordView rec(data, image);
  first_band_ = rec.handle();
  band_rows_ = std::max<uint16_t>(rec.band_rows(), 1);
  row_bytes_ = rec.row_bytes();
  plane_bytes_ = uint32_t{rec.plane_paragraphs()} * 16;
  planes_ = rec.extra_planes() + 1u;
  ysize_ = rec.ysize();
}

uint8_t* BandWriter::Row(uint32_t row, int plane) {
  const auto band = static_cast<uint16_t>(first_band_ + row / band_rows_);
  if (band != open_band_) {
    Leave();
    open_band_ = band;
    open_linear_ = handles_.HandleOpen(band).Linear();
  }
  // With 10 rows a band, row 25 is row 5 of the third band.
  const uint32_t at =
      open_linear_ + uint32_t(plane) * plane_bytes_ + (row % band_rows_) * row_bytes_;
  return memory_.Raw() + at;
}

void BandWriter::Leave() {
  if (open_band_ == 0) return;
  // the rows went into plain memory through host pointers
  const uint32_t first_row = uint32_t(open_band_ - first_band_) * band_rows_;
  // The last band may be short: 25 rows at 10 a band leave 5.
  const uint32_t rows = std::min(band_rows_, ysize_ - first_row);
  memory_.NoteWritten(open_linear_, planes_ == 1 ? rows * row_bytes_ : planes_ * plane_bytes_);
  handles_.HandleTouchClose(open_band_);
  open_band_ = 0;
}

void BandWriter::Finish() {
  Leave();
}

}  // namespace kesto
