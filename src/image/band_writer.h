// Writing an image row by row as a reader produces it: the band a row falls in is opened when
// the row reaches it, and touched and closed when the reader moves to another band.
#pragma once

#include <cstdint>

namespace pc {
class Memory;
}

namespace kesto {

class HandleManager;
class DataSegment;

class BandWriter {
 public:
  BandWriter(HandleManager& handles, DataSegment& data, uint16_t image);

  // Host pointer to plane `plane` of row `row` (0 = the bottom row) in the machine's memory,
  // row bytes long; valid until the next call or Finish.
  uint8_t* Row(uint32_t row, int plane);
  // Touches and closes the open band.
  void Finish();

 private:
  void Leave();

  HandleManager& handles_;
  pc::Memory& memory_;
  uint16_t first_band_ = 0;
  uint32_t band_rows_ = 1;
  uint32_t row_bytes_ = 0;
  uint32_t plane_bytes_ = 0;  // distance of the planes of a band
  uint32_t planes_ = 1;
  uint32_t ysize_ = 0;
  uint16_t open_band_ = 0;
  uint32_t open_linear_ = 0;
};

}  // namespace kesto
