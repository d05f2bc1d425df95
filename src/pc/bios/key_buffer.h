// The BIOS type-ahead buffer in the data area: a ring of key words between the start and end
// offsets at 0040:0080/0082, read at the head (0040:001A) and written at the tail (001C).
// Programs may move the ring within segment 0040h; bad pointers fall back to the default.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/memory.h"

namespace pc::bios {

class KeyBuffer {
 public:
  explicit KeyBuffer(Memory& memory) : memory_(memory) {}

  bool Empty() const;
  std::optional<uint16_t> Peek() const;
  void Drop();              // removes the key at the head
  bool Push(uint16_t key);  // false when the ring is full (the key is lost)
  void Clear();

 private:
  struct Ring {
    uint16_t start, end;
  };
  Ring Bounds() const;
  uint16_t Next(uint16_t offset, Ring ring) const;

  Memory& memory_;
};

}  // namespace pc::bios
