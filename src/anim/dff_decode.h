// Decoding one frame of the system's own DFF delta animations: for each plane the rows from
// the frame's lowest upwards, each row described by copy, fill and skip codes until its bytes
// are used up, and row skips that move several rows up at once.
#pragma once

#include <cstdint>
#include <span>

namespace kesto {

// Where the bytes of a DFF frame go. Row 0 is the frame's lowest row; `byte` counts from the
// row's first byte. The decoder keeps row below `rows` and byte + count within the row.
class DffCanvas {
 public:
  virtual ~DffCanvas() = default;
  virtual void WriteBytes(int plane, int row, uint32_t byte, const uint8_t* bytes,
                          uint32_t count) = 0;
  virtual void FillBytes(int plane, int row, uint32_t byte, uint8_t value, uint32_t count) = 0;
};

// Decodes `data` for `planes` planes of `rows` rows of `row_bytes` bytes. False when the data
// ended before the last plane did (what was written stays).
bool DecodeDffFrame(std::span<const uint8_t> data, int planes, int rows, uint32_t row_bytes,
                    DffCanvas& canvas);

}  // namespace kesto
