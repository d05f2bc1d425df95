// Refilling the GIF input buffer and stepping from one data sub-block to the next.
#include "image/gif_stream.h"

namespace kesto {

bool GifStream::Refill() {
  const uint16_t got = input_.ReadFar(buffer_, kGifBufferBytes);
  at_ = 0;
  end_ = got;
  return got != 0;
}

int GifStream::DataByteSlow() {
  while (!blocks_done_) {
    if (block_left_ > 0) {
      const int b = Byte();
      if (b < 0) {
        truncated_ = true;
        blocks_done_ = true;
        return -1;
      }
      --block_left_;
      return b;
    }
    const int length = Byte();
    if (length < 0) {
      truncated_ = true;
      blocks_done_ = true;
    } else if (length == 0) {
      blocks_done_ = true;
    } else {
      block_left_ = static_cast<uint32_t>(length);
    }
  }
  return -1;
}

bool GifStream::SkipSubBlocks() {
  while (DataByte() >= 0) {
  }
  return !truncated_;
}

}  // namespace kesto
