// Type-ahead ring operations on the data area.
#include "pc/bios/key_buffer.h"

#include "pc/bios/bios_data_area.h"

namespace pc::bios {

// Nothing is cached: bounds, head and tail are read from the data area on each call, so a
// program's changes to them count at once. A ring needs at least 4 bytes because one slot stays
// empty; 4 bytes hold one key.
KeyBuffer::Ring KeyBuffer::Bounds() const {
  uint16_t start = memory_.Read16(bda::At(bda::kKeyBufferStart));
  uint16_t end = memory_.Read16(bda::At(bda::kKeyBufferEnd));
  if (start >= end || end - start < 4 || ((end - start) & 1) != 0)
    return Ring{bda::kKeyBufferDefault, bda::kKeyBufferDefaultEnd};
  return Ring{start, end};
}

// With start 30 and end 62, offset 60 steps to 62 and so wraps to 30.
uint16_t KeyBuffer::Next(uint16_t offset, Ring ring) const {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= ring.end ? ring.start : offset;
}

bool KeyBuffer::Empty() const {
  return memory_.Read16(bda::At(bda::kKeyBufferHead)) ==
         memory_.Read16(bda::At(bda::kKeyBufferTail));
}

std::optional<uint16_t> KeyBuffer::Peek() const {
  if (Empty()) return std::nullopt;
  return memory_.Read16(bda::At(memory_.Read16(bda::At(bda::kKeyBufferHead))));
}

void KeyBuffer::Drop() {
  if (Empty()) return;
  uint16_t head = memory_.Read16(bda::At(bda::kKeyBufferHead));
  memory_.Write16(bda::At(bda::kKeyBufferHead), Next(head, Bounds()));
}

bool KeyBuffer::Push(uint16_t key) {
  Ring ring = Bounds();
  uint16_t tail = memory_.Read16(bda::At(bda::kKeyBufferTail));
  uint16_t next = Next(tail, ring);
  // Head equal to tail means empty, so a push that would make them meet is refused: 16 slots hold
  // 15 keys.
  if (next == memory_.Read16(bda::At(bda::kKeyBufferHead))) return false;
  memory_.Write16(bda::At(tail), key);
  memory_.Write16(bda::At(bda::kKeyBufferTail), next);
  return true;
}

void KeyBuffer::Clear() {
  // The old words stay in memory; only the head moves.
  memory_.Write16(bda::At(bda::kKeyBufferHead), memory_.Read16(bda::At(bda::kKeyBufferTail)));
}

}  // namespace pc::bios
