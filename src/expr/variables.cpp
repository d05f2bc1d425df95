// The variable table: records of [name length][name][value word][record length], walked
// backwards by the trailing length byte, followed by one 0 byte.
#include "expr/variables.h"

#include <cstring>
#include <vector>

#include "expr/char_class.h"
#include "expr/values.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"

namespace kesto {

// Keeps named 16-bit value words in one near-heap block, globals first, then locals, then a 0
// byte. Lookups walk from the end towards the start, so the newest record of a name wins. Adding a
// record resizes the block and may move it, so a field address taken before an insertion must not
// be used after it. The two region sizes decide what lives: ending a frame lowers the local size,
// and DropLocals then frees the records past it.
std::string BaseName(std::string_view text) {
  const size_t cut = text.find_last_of(":\\");
  if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
  const size_t dot = text.rfind('.');
  if (dot != std::string_view::npos) text = text.substr(0, dot);
  std::string name(text);
  for (char& c : name) c = static_cast<char>(LowerAscii(static_cast<uint8_t>(c)));
  return name;
}

Variables::Found Variables::Locate(std::string_view name) const {
  if (table_ == 0 || name.empty() || name.size() > kMaxNameLength) return {};
  const DataSegment& ds = values_.ds();
  const uint8_t* base = ds.memory().Raw() + ds.Linear(table_);
  // Starts at the offset of the terminator, so base[pos - 1] is the length byte of the last
  // record. A variable "ab" takes 1 + 2 + 2 + 1 = 6 bytes, and its last byte holds 6.
  uint32_t pos = uint32_t{global_size_} + local_size_;
  const uint8_t length = static_cast<uint8_t>(name.size());
  while (pos > 0) {
    const uint8_t record_length = base[pos - 1];
    // The shortest record has a one-letter name and takes 5 bytes; a length above pos would step
    // to before the table.
    if (record_length < 5 || record_length > pos) break;  // a damaged table ends the search
    pos -= record_length;
    if (base[pos] == length && std::memcmp(base + pos + 1, name.data(), length) == 0) {
      return {static_cast<uint16_t>(pos), static_cast<uint16_t>(table_ + pos + 1 + length)};
    }
  }
  return {};
}

uint16_t Variables::FindVariable(std::string_view name) const {
  return Locate(name).field;
}

// Makes room for one record at at_offset and returns the address of its value field. The region
// sizes are left alone, so NewLocal and NewGlobal must add name length + 4 after a success, or the
// record counts as past the end.
uint16_t Variables::Insert(uint16_t at_offset, std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return 0;
  const uint32_t record = name.size() + 4;
  const uint32_t used = uint32_t{global_size_} + local_size_ + 1;
  // Keeps the new size within 16 bits, which the casts below rely on.
  if (used + record > 0xFFF0) return 0;
  NearHeap& heap = values_.heap();
  DataSegment& ds = values_.ds();
  const uint16_t grown = table_ == 0
                             ? heap.NearAlloc(kKindBytes, static_cast<uint16_t>(used + record))
                             : heap.NearResize(table_, static_cast<uint16_t>(used + record));
  if (grown == 0) return 0;
  table_ = grown;
  // A used size of 1 means no records yet: the terminator has to exist before the tail is moved,
  // since the move carries it behind the new record.
  if (used == 1) ds.Write8(table_, 0);
  // Move what follows the insertion point (locals and terminator) up by one record.
  std::vector<uint8_t> tail(used - at_offset);
  ds.ReadBlock(static_cast<uint16_t>(table_ + at_offset), tail);
  ds.WriteBlock(static_cast<uint16_t>(table_ + at_offset + record), tail);
  const uint16_t at = static_cast<uint16_t>(table_ + at_offset);
  ds.Write8(at, static_cast<uint8_t>(name.size()));
  ds.WriteBlock(static_cast<uint16_t>(at + 1),
                std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  const uint16_t field = static_cast<uint16_t>(at + 1 + name.size());
  // The field starts as 0, which DropLocals takes as nothing to free.
  ds.Write16(field, 0);
  ds.Write8(static_cast<uint16_t>(field + 2), static_cast<uint8_t>(record));
  return field;
}

uint16_t Variables::NewLocal(std::string_view name) {
  const uint16_t field = Insert(static_cast<uint16_t>(global_size_ + local_size_), name);
  if (field != 0) local_size_ = static_cast<uint16_t>(local_size_ + name.size() + 4);
  return field;
}

uint16_t Variables::NewGlobal(std::string_view name) {
  const uint16_t field = Insert(global_size_, name);
  if (field != 0) global_size_ = static_cast<uint16_t>(global_size_ + name.size() + 4);
  return field;
}

bool Variables::InGlobalRegion(uint16_t field) const {
  return table_ != 0 && field > table_ && field < table_ + global_size_;
}

// frame_start_ is an offset within the local region, so the size of the globals is added to it.
// Locals of the callers lie below that point and give false.
bool Variables::InCurrentFrame(uint16_t field) const {
  return table_ != 0 && field > table_ + global_size_ + frame_start_;
}

bool Variables::SetGlobal(std::string_view name, uint16_t value) {
  uint16_t field = FindVariable(name);
  if (field != 0 && InGlobalRegion(field)) {
    values_.Release(field);
  } else {
    field = NewGlobal(name);
  }
  if (field == 0) {
    values_.Free(value);
    return false;
  }
  values_.Set(field, value);
  return true;
}

// When the newest variable of that name belongs to a caller or is global, a new local is made,
// which hides the other until EndFrame drops it.
bool Variables::SetLocal(std::string_view name, uint16_t value) {
  uint16_t field = FindVariable(name);
  if (field != 0 && InCurrentFrame(field)) {
    values_.Release(field);
  } else {
    field = NewLocal(name);
  }
  if (field == 0) {
    values_.Free(value);
    return false;
  }
  values_.Set(field, value);
  return true;
}

// Overwrites frame_start_ but returns just the local size, so the caller has to read frame_start()
// beforehand to hand it back to EndFrame.
uint16_t Variables::BeginFrame() {
  frame_start_ = local_size_;
  return local_size_;
}

// Sets both sizes first, because DropLocals takes them as what to keep. A saved size above the
// present one changes nothing, and the frame start is held within the local region.
void Variables::EndFrame(uint16_t saved_local_size, uint16_t enclosing_frame_start) {
  if (saved_local_size < local_size_) local_size_ = saved_local_size;
  frame_start_ = enclosing_frame_start <= local_size_ ? enclosing_frame_start : local_size_;
  DropLocals();
}

void Variables::DropLocals() {
  if (table_ == 0) return;
  DataSegment& ds = values_.ds();
  const uint16_t kept = static_cast<uint16_t>(global_size_ + local_size_);
  uint16_t pos = kept;
  for (;;) {
    const uint8_t length = ds.Read8(static_cast<uint16_t>(table_ + pos));
    // Insert refuses empty names, so a name length of 0 can only be the terminator.
    if (length == 0) break;
    const uint16_t field = static_cast<uint16_t>(table_ + pos + 1 + length);
    const uint16_t value = values_.Get(field);
    if (value != 0 && value != kNearBorrowed) {
      // The hook runs while the field still holds the value; the field is cleared before the value
      // is freed.
      if (before_free_) before_free_(value);
      values_.Set(field, 0);
      values_.Free(value);
    }
    pos = static_cast<uint16_t>(pos + length + 4);
  }
  if (kept == 0) {
    values_.heap().NearFree(table_);
    table_ = 0;
    return;
  }
  // The terminator goes to its new place before the block shrinks. If the resize gives 0, the old
  // block stays in use and is still well formed.
  ds.Write8(static_cast<uint16_t>(table_ + kept), 0);
  const uint16_t shrunk = values_.heap().NearResize(table_, static_cast<uint16_t>(kept + 1));
  if (shrunk != 0) table_ = shrunk;
}

// With both regions at size 0, every record lies past the end, so DropLocals frees all values and
// then the block itself.
void Variables::ResetVariables() {
  global_size_ = 0;
  local_size_ = 0;
  frame_start_ = 0;
  DropLocals();
}

void Variables::Trim() {
  if (table_ != 0) values_.heap().NearTrimHeld(table_);
}

}  // namespace kesto
