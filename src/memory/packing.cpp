// Unpacking of stored handle data. Methods 1 and 2 carry a header with their total length;
// method 3 is the bare PCX run scheme and stops when the output is full.
#include "memory/packing.h"

#include <algorithm>

namespace kesto {
namespace {

class Reader {
 public:
  Reader(std::span<const uint8_t> in, size_t end) : in_(in), end_(std::min(end, in.size())) {}
  bool more(size_t bytes = 1) const { return pos_ + bytes <= end_; }
  uint8_t Byte() { return in_[pos_++]; }
  uint16_t Word() {
    const uint16_t lo = in_[pos_], hi = in_[pos_ + 1];
    pos_ += 2;
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  void Skip(size_t bytes) { pos_ += bytes; }

 private:
  std::span<const uint8_t> in_;
  size_t end_;
  size_t pos_ = 0;
};

class Writer {
 public:
  explicit Writer(std::span<uint8_t> out) : out_(out) {}
  bool full() const { return pos_ >= out_.size(); }
  void Byte(uint8_t b) {
    if (!full()) out_[pos_++] = b;
  }
  void Run(uint8_t b, size_t count) {
    count = std::min(count, out_.size() - pos_);
    std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(pos_), count, b);
    pos_ += count;
  }
  void Word(uint16_t w) {
    Byte(static_cast<uint8_t>(w));
    Byte(static_cast<uint8_t>(w >> 8));
  }
  size_t written() const { return pos_; }

 private:
  std::span<uint8_t> out_;
  size_t pos_ = 0;
};

uint16_t LeWord(std::span<const uint8_t> in) {
  return in.size() < 2 ? 0 : static_cast<uint16_t>(in[0] | (in[1] << 8));
}

// Header: total length (header included), unpacked length, marker byte. A marker is followed
// by a count (0: a 16-bit count follows) and the byte to repeat.
size_t UnpackMarkerRuns(std::span<const uint8_t> in, Writer& out) {
  if (in.size() < 5) return 0;
  Reader r(in, LeWord(in));
  r.Skip(4);
  const uint8_t marker = r.Byte();
  while (r.more() && !out.full()) {
    const uint8_t b = r.Byte();
    if (b != marker) {
      out.Byte(b);
      continue;
    }
    if (!r.more()) break;
    size_t count = r.Byte();
    if (count == 0) {
      if (!r.more(2)) break;
      count = r.Word();
    }
    if (!r.more()) break;
    out.Run(r.Byte(), count);
  }
  return out.written();
}

// Header: total length in bytes (header included) and a value word. Control words follow
// until 0: 1-32767 copies that many words, one with the top bit set repeats the next word
// 65536 - c times.
size_t UnpackWordRuns(std::span<const uint8_t> in, Writer& out) {
  if (in.size() < 4) return 0;
  Reader r(in, LeWord(in));
  r.Skip(4);
  while (r.more(2) && !out.full()) {
    const uint16_t c = r.Word();
    if (c == 0) break;
    if (c < 0x8000) {
      for (uint16_t i = 0; i < c && r.more(2) && !out.full(); ++i) out.Word(r.Word());
    } else {
      if (!r.more(2)) break;
      const uint16_t w = r.Word();
      for (uint32_t i = 0; i < 0x10000u - c && !out.full(); ++i) out.Word(w);
    }
  }
  return out.written();
}

size_t UnpackPcxRuns(std::span<const uint8_t> in, Writer& out) {
  Reader r(in, in.size());
  while (r.more() && !out.full()) {
    const uint8_t b = r.Byte();
    if ((b & 0xC0) != 0xC0) {
      out.Byte(b);
      continue;
    }
    if (!r.more()) break;
    out.Run(r.Byte(), b & 0x3F);
  }
  return out.written();
}

}  // namespace

size_t Unpack(uint8_t method, std::span<const uint8_t> in, std::span<uint8_t> out) {
  Writer w(out);
  switch (method) {
    case 1:
      return UnpackMarkerRuns(in, w);
    case 2:
      return UnpackWordRuns(in, w);
    case 3:
      return UnpackPcxRuns(in, w);
    default:
      return 0;
  }
}

}  // namespace kesto
