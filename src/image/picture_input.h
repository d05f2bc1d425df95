// The picture being read: the loaders' current input seen from the picture's first byte, with
// its size, so that a reader never reads past the end of its member into the next one.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace kesto {

class Program;

class PictureInput {
 public:
  // The input as it stands: its current position is the picture's first byte.
  explicit PictureInput(Program& program);

  uint16_t file() const { return file_; }
  // The file offset of the picture's first byte, and the picture's size in bytes.
  uint32_t start() const { return start_; }
  uint32_t size() const { return size_; }
  // Bytes from the picture's first byte to the next one to be read.
  uint32_t position() const { return position_; }
  uint32_t remaining() const { return size_ - position_; }

  // Reads `count` bytes into host memory; false on a read error or when the picture ends first.
  bool Read(uint8_t* out, uint32_t count);
  // Reads up to `count` bytes (never past the picture's end) into the machine's memory; the
  // number of bytes read, 0 at the end or on a read error.
  uint16_t ReadFar(pc::FarPtr to, uint16_t count);
  // Moves to `position` bytes from the picture's first byte; false outside the picture.
  bool Seek(uint32_t position);
  bool Skip(uint32_t count) { return count <= remaining() && Seek(position_ + count); }

 private:
  Program& program_;
  uint16_t file_ = 0;
  uint32_t start_ = 0;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
};

// Little-endian and big-endian numbers in file bytes.
inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
  return Le16(p) | (uint32_t{Le16(p + 2)} << 16);
}
inline uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{Be16(p)} << 16) | Be16(p + 2);
}

}  // namespace kesto
