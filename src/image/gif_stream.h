// The bytes of a GIF file as its reader takes them: an input buffer of 8 KB in the decoder's
// work area, refilled from the picture, and the data sub-blocks (a length byte, then that many
// bytes, until a length of 0) read through it.
#pragma once

#include <cstdint>

#include "image/picture_input.h"
#include "pc/far_ptr.h"

namespace kesto {

inline constexpr uint16_t kGifBufferBytes = 8192;

class GifStream {
 public:
  // `buffer` is kGifBufferBytes of the machine's plain memory (`host` its host address).
  GifStream(PictureInput& input, pc::FarPtr buffer, uint8_t* host)
      : input_(input), buffer_(buffer), host_(host) {}

  // The next byte, or -1 at the end of the picture (or on a read error).
  int Byte() {
    if (at_ < end_) return host_[at_++];
    return Refill() ? host_[at_++] : -1;
  }
  bool Bytes(uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const int b = Byte();
      if (b < 0) return false;
      out[i] = static_cast<uint8_t>(b);
    }
    return true;
  }
  bool SkipBytes(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
      if (Byte() < 0) return false;
    return true;
  }

  // --- data sub-blocks -------------------------------------------------------------------
  // The next data byte of the sub-blocks; -1 once the terminating empty block was read (or
  // the picture ended: `truncated` tells which).
  int DataByte() {
    if (block_left_ > 0 && at_ < end_) {
      --block_left_;
      return host_[at_++];
    }
    return DataByteSlow();
  }
  // Reads the rest of the sub-blocks up to and including the terminator; false if the picture
  // ends first.
  bool SkipSubBlocks();
  void BeginSubBlocks() {
    block_left_ = 0;
    blocks_done_ = false;
  }
  bool truncated() const { return truncated_; }

 private:
  bool Refill();
  int DataByteSlow();

  PictureInput& input_;
  pc::FarPtr buffer_;
  uint8_t* host_;
  uint32_t at_ = 0, end_ = 0;
  uint32_t block_left_ = 0;
  bool blocks_done_ = false;
  bool truncated_ = false;
};

}  // namespace kesto
