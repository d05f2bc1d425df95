// The word list: the evaluated words of the current statement, a near block of 33 owned value
// slots (slot 0 the command word; the first empty slot ends the arguments). Handlers read their
// arguments from it; values are near addresses of value blocks, 0 for an empty slot.
#pragma once

#include <cstdint>

namespace kesto {

class DataSegment;

class WordList {
 public:
  static constexpr int kSlots = 33;

  WordList(DataSegment& data, uint16_t block) : data_(&data), block_(block) {}

  // Near address of the list block (a kind 8 near block), 0 when there is none.
  uint16_t block() const { return block_; }
  // The value in `slot` (0 to 32), 0 when the slot is empty or out of range.
  uint16_t operator[](int slot) const;
  void Set(int slot, uint16_t value);
  // Number of words: the slots before the first empty one.
  int size() const;

  // Position in the script text just after the command word, for commands that take the raw
  // rest of the line; 0 when not known.
  uint16_t rest_of_line() const { return rest_of_line_; }
  void set_rest_of_line(uint16_t position) { rest_of_line_ = position; }

 private:
  DataSegment* data_;
  uint16_t block_;
  uint16_t rest_of_line_ = 0;
};

}  // namespace kesto
