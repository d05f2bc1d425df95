// Slot access of the word list block in the data segment.
#include "script/word_list.h"

#include "memory/data_segment.h"

namespace kesto {

uint16_t WordList::operator[](int slot) const {
  if (block_ == 0 || slot < 0 || slot >= kSlots) return 0;
  return data_->Read16(static_cast<uint16_t>(block_ + 2 * slot));
}

void WordList::Set(int slot, uint16_t value) {
  if (block_ == 0 || slot < 0 || slot >= kSlots) return;
  data_->Write16(static_cast<uint16_t>(block_ + 2 * slot), value);
}

int WordList::size() const {
  int n = 0;
  while (n < kSlots && (*this)[n] != 0) ++n;
  return n;
}

}  // namespace kesto
