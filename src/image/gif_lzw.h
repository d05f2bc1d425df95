// The LZW decoder of GIF image data: codes of minimum + 1 bits growing to 12, the clear and
// end codes, and a full table kept (no new entries) until the encoder sends a clear (the
// deferred clear). The code table and the stack of pending pixels live in the work area.
#pragma once

#include <cstdint>

#include "image/gif_stream.h"

namespace kesto {

inline constexpr int kLzwMaxCodes = 4096;
// The tables' share of the work area: 4096 prefixes of 16 bits, 4096 suffix bytes and a stack
// of 4096 pending pixels.
inline constexpr uint32_t kLzwTableBytes = kLzwMaxCodes * 4;

class GifLzw {
 public:
  enum class Status { kMore, kEnd, kBadCode };

  // `tables` points at kLzwTableBytes of the work area; `min_code_size` is 2 to 9.
  GifLzw(uint8_t* tables, int min_code_size);

  // Decodes the next `count` pixels into `out`: kMore when they are all there; kEnd when the
  // end code came or the data ran out first (`written` pixels were written then); kBadCode
  // for a code that is not in the table.
  Status Fill(GifStream& in, uint8_t* out, uint32_t count, uint32_t& written);

 private:
  void Clear() {
    code_size_ = min_code_size_ + 1;
    next_ = clear_ + 2;
    limit_ = 1u << code_size_;
    previous_ = -1;
  }
  uint16_t Prefix(uint32_t code) const {
    return static_cast<uint16_t>(prefix_[2 * code] | (prefix_[2 * code + 1] << 8));
  }
  void SetPrefix(uint32_t code, uint32_t value) {
    prefix_[2 * code] = static_cast<uint8_t>(value);
    prefix_[2 * code + 1] = static_cast<uint8_t>(value >> 8);
  }

  uint8_t* prefix_;
  uint8_t* suffix_;
  uint8_t* stack_;
  uint32_t sp_ = 0;  // pending pixels on the stack, the next one on top
  int min_code_size_;
  uint32_t clear_;
  uint32_t code_size_ = 0, next_ = 0, limit_ = 0;
  int32_t previous_ = -1;
  uint32_t first_ = 0;  // first pixel of the previous code's string
  uint32_t bits_ = 0, bit_count_ = 0;
};

}  // namespace kesto
