// Script values: typed near blocks holding a text, a number or an object, referred to by the
// near address of their data (0 = no value). Values live in slots (16-bit words holding such
// an address: evaluator stack slots, word list slots, variable fields); a slot owns its value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "memory/near_kinds.h"

namespace kesto {

class DataSegment;
class NearHeap;

// Value type codes beyond the near kinds' names.
inline constexpr uint16_t kValueText = kKindText;
inline constexpr uint16_t kValueLong = kKindLong;
inline constexpr uint16_t kValueShort = kKindShort;
inline constexpr uint16_t kValueUShort = kKindUShort;
inline constexpr uint16_t kValueFarAddress = kKindFarAddress;
inline constexpr uint16_t kValueFarAddressList = kKindFarAddressList;
inline constexpr uint16_t kValueHandleList = kKindHandleList;

class Values {
 public:
  Values(DataSegment& ds, NearHeap& heap) : ds_(ds), heap_(heap) {}

  DataSegment& ds() { return ds_; }
  NearHeap& heap() { return heap_; }

  // --- the block behind a value --------------------------------------------------------
  uint16_t Kind(uint16_t value) const;
  uint16_t Count(uint16_t value) const;
  bool IsText(uint16_t value) const { return value != 0 && Kind(value) == kValueText; }

  // --- new values (0 when the near heap has no room) --------------------------------------
  uint16_t MakeLong(int32_t n);
  uint16_t MakeShort(int16_t n);
  uint16_t MakeUShort(uint16_t n);
  uint16_t MakeFarAddress(uint32_t address);
  uint16_t MakeText(std::string_view bytes);

  // --- conversions ---------------------------------------------------------------------
  // The number a value stands for: texts are read as numbers, integers as they are, records
  // and lists as the far address of their data; other objects and no value give 0.
  int32_t ValueToNumber(uint16_t value) const;
  // Replaces a non-text value in the slot by its decimal text. False (slot unchanged) when the
  // near heap has no room for the text.
  bool ValueToText(uint16_t slot);
  // The bytes of a text or byte-block value, up to its first NUL; for any other value its
  // number in decimal. Does not change the value.
  std::string TextOf(uint16_t value) const;
  // The text bytes of a Text value in place (valid until the heap changes).
  std::string_view TextView(uint16_t value) const;

  // --- slots -----------------------------------------------------------------------------
  uint16_t Get(uint16_t slot) const;
  void Set(uint16_t slot, uint16_t value);
  // Frees the slot's value (unless borrowed) and empties the slot.
  void Release(uint16_t slot);
  // Moves the value out of the slot, leaving it empty.
  uint16_t Take(uint16_t slot);
  void Free(uint16_t value);
  // A bare block of `count` elements of `kind` (contents not cleared); 0 when there is no room.
  uint16_t Alloc(uint16_t kind, uint16_t count);
  // A copy the caller owns (a handle list becomes a list of its opened far addresses); 0 when
  // the near heap has no room.
  uint16_t Copy(uint16_t value);
  // Trims the value in the slot to its exact size.
  void Trim(uint16_t slot);
  // Appends the text of `tail` to the text in `slot` (both converted to text first); frees
  // the tail. False when the heap has no room (the tail is freed all the same).
  bool Concatenate(uint16_t slot, uint16_t tail_slot);

 private:
  uint16_t Read16(uint16_t offset) const;
  uint32_t Read32(uint16_t offset) const;

  DataSegment& ds_;
  NearHeap& heap_;
};

}  // namespace kesto
