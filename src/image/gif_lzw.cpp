// Decoding codes into pixels: each code's string is walked back through the prefixes onto the
// stack and popped off in order, so a string that straddles two calls is finished in the next.
#include "image/gif_lzw.h"

namespace kesto {

GifLzw::GifLzw(uint8_t* tables, int min_code_size)
    : prefix_(tables),
      suffix_(tables + 2 * kLzwMaxCodes),
      stack_(tables + 3 * kLzwMaxCodes),
      min_code_size_(min_code_size),
      clear_(1u << min_code_size) {
  Clear();
  // the roots stand for themselves
  for (uint32_t c = 0; c < clear_; ++c) {
    suffix_[c] = static_cast<uint8_t>(c);
    SetPrefix(c, 0);
  }
}

GifLzw::Status GifLzw::Fill(GifStream& in, uint8_t* out, uint32_t count, uint32_t& written) {
  uint32_t n = 0;
  for (;;) {
    // pending pixels first
    while (sp_ > 0 && n < count) out[n++] = stack_[--sp_];
    if (n == count) {
      written = n;
      return Status::kMore;
    }
    // the next code, least significant bits first
    while (bit_count_ < code_size_) {
      const int b = in.DataByte();
      if (b < 0) {
        written = n;
        return Status::kEnd;
      }
      bits_ |= uint32_t(b) << bit_count_;
      bit_count_ += 8;
    }
    uint32_t code = bits_ & (limit_ - 1);
    bits_ >>= code_size_;
    bit_count_ -= code_size_;
    if (code == clear_) {
      Clear();
      continue;
    }
    if (code == clear_ + 1) {
      written = n;
      return Status::kEnd;
    }
    if (previous_ < 0) {
      // the first code after a clear is a root
      if (code >= clear_) {
        written = n;
        return Status::kBadCode;
      }
      out[n++] = static_cast<uint8_t>(code);
      previous_ = static_cast<int32_t>(code);
      first_ = code;
      continue;
    }
    const uint32_t this_code = code;
    if (code > next_ || (code == next_ && next_ >= kLzwMaxCodes)) {
      written = n;
      return Status::kBadCode;
    }
    if (code == next_) {
      // the string of the previous code and its own first pixel
      stack_[sp_++] = static_cast<uint8_t>(first_);
      code = static_cast<uint32_t>(previous_);
    }
    while (code >= clear_) {
      stack_[sp_++] = suffix_[code];
      code = Prefix(code);
    }
    first_ = code;
    stack_[sp_++] = static_cast<uint8_t>(code);
    if (next_ < kLzwMaxCodes) {
      SetPrefix(next_, static_cast<uint32_t>(previous_));
      suffix_[next_] = static_cast<uint8_t>(first_);
      ++next_;
      if (next_ >= limit_ && code_size_ < 12) {
        ++code_size_;
        limit_ <<= 1;
      }
    }
    previous_ = static_cast<int32_t>(this_code);
  }
}

}  // namespace kesto
