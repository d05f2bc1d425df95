// Value blocks on the near heap: making them, reading them, and the number and text
// conversions every command and operator goes through.
#include "expr/values.h"

#include <cstring>

#include "expr/number_text.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"

namespace kesto {
namespace {

// The kinds whose number is the far address of their data, and those whose number is the
// address their first word points to.
bool IsAddressedRecord(uint16_t kind) {
  return kind == 7 || (kind >= 32 && kind <= 35) || kind == 39 || (kind >= 41 && kind <= 44);
}
bool IsPointerList(uint16_t kind) {
  return (kind >= 8 && kind <= 15) || (kind >= 36 && kind <= 38);
}
bool IsByteBlock(uint16_t kind) {
  // Wider than IsText: TextView reads all three kinds in place, while ValueToText leaves only
  // kKindText as it is.
  return kind == kKindText || kind == 5 || kind == kKindBytes;
}

}  // namespace

// Reads go straight to the segment's bytes (plain RAM in conventional memory); writes go
// through the data segment view so the machine sees them.
uint16_t Values::Read16(uint16_t offset) const {
  return ds_.Read16(offset);
}

uint32_t Values::Read32(uint16_t offset) const {
  // The low word comes first: 0x5678 followed by 0x1234 gives 0x12345678. The second offset wraps
  // within the segment.
  return Read16(offset) | (uint32_t{Read16(static_cast<uint16_t>(offset + 2))} << 16);
}

// The block's head lies just below its data, so its fields are reached by stepping back from the
// value. Neither 0 nor kNearBorrowed is filtered here; TextView and ValueToNumber test for both
// before asking.
uint16_t Values::Kind(uint16_t value) const {
  return Read16(static_cast<uint16_t>(value - near_head::kSize + near_head::kKind));
}
uint16_t Values::Count(uint16_t value) const {
  return Read16(static_cast<uint16_t>(value - near_head::kSize + near_head::kCount));
}

uint16_t Values::MakeLong(int32_t n) {
  const uint16_t v = heap_.NearAlloc(kValueLong, 1);
  // On failure v is 0, and writing there would overwrite the start of the data segment.
  if (v != 0) ds_.Write32(v, static_cast<uint32_t>(n));
  return v;
}

uint16_t Values::MakeShort(int16_t n) {
  const uint16_t v = heap_.NearAlloc(kValueShort, 1);
  if (v != 0) ds_.Write16(v, static_cast<uint16_t>(n));
  return v;
}

uint16_t Values::MakeUShort(uint16_t n) {
  const uint16_t v = heap_.NearAlloc(kValueUShort, 1);
  if (v != 0) ds_.Write16(v, n);
  return v;
}

uint16_t Values::MakeFarAddress(uint32_t address) {
  const uint16_t v = heap_.NearAlloc(kValueFarAddress, 1);
  if (v != 0) ds_.Write32(v, address);
  return v;
}

uint16_t Values::MakeText(std::string_view bytes) {
  // The count includes the closing NUL and must fit 16 bits: 65534 bytes give 65535, one more
  // would wrap to 0.
  if (bytes.size() >= 0xFFFF) return 0;
  const uint16_t v = heap_.NearAlloc(kValueText, static_cast<uint16_t>(bytes.size() + 1));
  if (v == 0) return 0;
  ds_.WriteBlock(v, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ds_.Write8(static_cast<uint16_t>(v + bytes.size()), 0);
  return v;
}

std::string_view Values::TextView(uint16_t value) const {
  if (value == 0 || value == kNearBorrowed) return {};
  const uint16_t kind = Kind(value);
  if (!IsByteBlock(kind)) return {};
  // Limits the scan to the end of the 64 KB segment: at 0xFFF0 at most 16 bytes are read.
  const uint32_t room = 0x10000u - value;
  uint32_t count = Count(value);
  if (count > room) count = room;
  const char* bytes = reinterpret_cast<const char*>(ds_.memory().Raw() + ds_.Linear(value));
  // A text "abc" has count 4 and gives 3 characters; a block without a NUL gives its full count.
  return std::string_view(bytes, strnlen(bytes, count));
}

int32_t Values::ValueToNumber(uint16_t value) const {
  if (value == 0 || value == kNearBorrowed) return 0;
  const uint16_t kind = Kind(value);
  if (IsByteBlock(kind)) return TextToNumber(TextView(value));
  if (kind == 1 || kind == 2 || (kind >= 16 && kind <= 24)) {
    return static_cast<int32_t>(Read32(value));
  }
  // The same word 0xFFFF is -1 as a short and 65535 as an unsigned short.
  if (kind == kValueShort) return static_cast<int16_t>(Read16(value));
  if (kind == kValueUShort) return Read16(value);
  const uint32_t segment = uint32_t{ds_.segment()} << 16;
  if (IsAddressedRecord(kind)) return static_cast<int32_t>(segment | value);
  // A list answers with the offset held in its first word, not with its own: with segment 0x2000
  // and first word 0x0100 the result is 0x20000100.
  if (IsPointerList(kind)) return static_cast<int32_t>(segment | Read16(value));
  return 0;
}

bool Values::ValueToText(uint16_t slot) {
  const uint16_t value = Get(slot);
  if (IsText(value)) return true;
  // The text is made before the old value is released, so a full heap leaves the slot as it was.
  // An empty slot has the number 0 and becomes the text of that number.
  const uint16_t text = MakeText(NumberToText(ValueToNumber(value)));
  if (text == 0) return false;
  Release(slot);
  Set(slot, text);
  return true;
}

std::string Values::TextOf(uint16_t value) const {
  if (value != 0 && value != kNearBorrowed && IsByteBlock(Kind(value))) {
    return std::string(TextView(value));
  }
  return NumberToText(ValueToNumber(value));
}

uint16_t Values::Get(uint16_t slot) const {
  return Read16(slot);
}
void Values::Set(uint16_t slot, uint16_t value) {
  ds_.Write16(slot, value);
}
void Values::Release(uint16_t slot) {
  heap_.NearRelease(slot);
}

uint16_t Values::Take(uint16_t slot) {
  const uint16_t value = Get(slot);
  Set(slot, 0);
  return value;
}

void Values::Free(uint16_t value) {
  if (value != 0 && value != kNearBorrowed) heap_.NearFree(value);
}

uint16_t Values::Copy(uint16_t value) {
  if (value == 0 || value == kNearBorrowed) return 0;
  uint16_t copy = 0;
  return heap_.NearCopyHeld(copy, value);
}

void Values::Trim(uint16_t slot) {
  if (Get(slot) != 0 && Get(slot) != kNearBorrowed) heap_.NearTrim(slot);
}

uint16_t Values::Alloc(uint16_t kind, uint16_t count) {
  return heap_.NearAlloc(kind, count);
}

bool Values::Concatenate(uint16_t slot, uint16_t tail_slot) {
  if (!ValueToText(slot) || !ValueToText(tail_slot)) {
    Release(tail_slot);
    return false;
  }
  // A private copy, because the view ends when the heap changes, and the release and resize below
  // both change it.
  const std::string tail(TextView(Get(tail_slot)));
  Release(tail_slot);
  const uint16_t head = Get(slot);
  const size_t head_length = TextView(head).size();
  const size_t total = head_length + tail.size();
  if (total >= 0xFFFF) return false;
  const uint16_t joined = heap_.NearResize(head, static_cast<uint16_t>(total + 1));
  if (joined == 0) return false;
  // The block may have moved, so the slot takes the returned address.
  Set(slot, joined);
  // The tail starts on the head's old NUL: "ab" and "cd" give head_length 2 and total 4, so the
  // tail goes to offset 2 and the new NUL to offset 4.
  ds_.WriteBlock(static_cast<uint16_t>(joined + head_length),
                 std::span(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()));
  ds_.Write8(static_cast<uint16_t>(joined + total), 0);
  return true;
}

}  // namespace kesto
