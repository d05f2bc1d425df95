// The handle table's entries: 32 bytes each in far memory, reached through a small view.
// Handle h is entry h mod 256 of table page h / 256.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "pc/memory.h"

namespace kesto {

// Field offsets inside an entry.
namespace handle_field {
inline constexpr uint16_t kAddress = 0;      // far pointer (offset, segment); null = not resident
inline constexpr uint16_t kSize = 4;         // bytes of the unpacked data
inline constexpr uint16_t kLocation = 8;     // where the store keeps the data; all ones = none
inline constexpr uint16_t kStoreParam = 12;  // RODisk: the file number
inline constexpr uint16_t kFlags = 14;       // 8 bits
inline constexpr uint16_t kPacking = 15;     // 8 bits: 0, or packing method 1-3
inline constexpr uint16_t kPackedSize = 16;  // bytes of the packed form
inline constexpr uint16_t kOlder = 20;       // LRU links
inline constexpr uint16_t kNewer = 22;
inline constexpr uint16_t kAttached = 24;   // next entry of the attached chain
inline constexpr uint16_t kFill = 26;       // word pattern of the NoDev store
inline constexpr uint16_t kRowLength = 28;  // signed; negative = rows stored bottom-up
inline constexpr uint16_t kStore = 30;      // StoreId
inline constexpr uint16_t kEntrySize = 32;
}  // namespace handle_field

// Entry flags.
inline constexpr uint8_t kHandleDiskOnly = 0x01;
inline constexpr uint8_t kHandleInUse = 0x02;
inline constexpr uint8_t kHandleOpen = 0x04;
inline constexpr uint8_t kHandleModified = 0x08;
inline constexpr uint8_t kHandleFixed = 0x10;
inline constexpr uint8_t kHandleForeign = 0x20;
inline constexpr uint8_t kHandleGroupContinues = 0x40;

inline constexpr uint32_t kNoLocation = 0xFFFFFFFF;

// The stores, in the order of their descriptor table.
enum class StoreId : uint16_t { kMem = 0, kNoDev = 1, kRODisk = 2, kDisk = 3, kEms = 4, kXms = 5 };
inline constexpr int kStoreCount = 6;

// A view of one entry at a far address.
class HandleEntry {
 public:
  HandleEntry(pc::Memory& memory, uint32_t linear) : memory_(&memory), at_(linear) {}

  pc::FarPtr address() const { return memory_->ReadFarPtr(at_ + handle_field::kAddress); }
  void set_address(pc::FarPtr p) { memory_->WriteFarPtr(at_ + handle_field::kAddress, p); }
  bool resident() const { return !address().IsNull(); }
  uint32_t size() const { return memory_->Read32(at_ + handle_field::kSize); }
  void set_size(uint32_t v) { memory_->Write32(at_ + handle_field::kSize, v); }
  uint32_t location() const { return memory_->Read32(at_ + handle_field::kLocation); }
  void set_location(uint32_t v) { memory_->Write32(at_ + handle_field::kLocation, v); }
  uint16_t store_param() const { return memory_->Read16(at_ + handle_field::kStoreParam); }
  void set_store_param(uint16_t v) { memory_->Write16(at_ + handle_field::kStoreParam, v); }
  uint8_t flags() const { return memory_->Read8(at_ + handle_field::kFlags); }
  void set_flags(uint8_t v) { memory_->Write8(at_ + handle_field::kFlags, v); }
  bool has(uint8_t flag) const { return (flags() & flag) != 0; }
  void set(uint8_t flag) { set_flags(static_cast<uint8_t>(flags() | flag)); }
  void clear(uint8_t flag) { set_flags(static_cast<uint8_t>(flags() & ~flag)); }
  uint8_t packing() const { return memory_->Read8(at_ + handle_field::kPacking); }
  void set_packing(uint8_t v) { memory_->Write8(at_ + handle_field::kPacking, v); }
  uint32_t packed_size() const { return memory_->Read32(at_ + handle_field::kPackedSize); }
  void set_packed_size(uint32_t v) { memory_->Write32(at_ + handle_field::kPackedSize, v); }
  uint16_t older() const { return memory_->Read16(at_ + handle_field::kOlder); }
  void set_older(uint16_t v) { memory_->Write16(at_ + handle_field::kOlder, v); }
  uint16_t newer() const { return memory_->Read16(at_ + handle_field::kNewer); }
  void set_newer(uint16_t v) { memory_->Write16(at_ + handle_field::kNewer, v); }
  uint16_t attached() const { return memory_->Read16(at_ + handle_field::kAttached); }
  void set_attached(uint16_t v) { memory_->Write16(at_ + handle_field::kAttached, v); }
  uint16_t fill() const { return memory_->Read16(at_ + handle_field::kFill); }
  void set_fill(uint16_t v) { memory_->Write16(at_ + handle_field::kFill, v); }
  int16_t row_length() const {
    return static_cast<int16_t>(memory_->Read16(at_ + handle_field::kRowLength));
  }
  void set_row_length(int16_t v) {
    memory_->Write16(at_ + handle_field::kRowLength, static_cast<uint16_t>(v));
  }
  StoreId store() const {
    uint16_t id = memory_->Read16(at_ + handle_field::kStore);
    return id < kStoreCount ? static_cast<StoreId>(id) : StoreId::kMem;
  }
  void set_store(StoreId id) {
    memory_->Write16(at_ + handle_field::kStore, static_cast<uint16_t>(id));
  }
  void Zero() { memory_->Fill(at_, handle_field::kEntrySize, 0); }

 private:
  pc::Memory* memory_;
  uint32_t at_;
};

}  // namespace kesto
