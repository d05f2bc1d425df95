// The interpreter's near data segment: one real segment of machine memory holding the static
// area, the near heap above it and the stack at the top. Near pointers are 16-bit offsets into
// it; this view reads and writes them. The static area's layout is the table below.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"
#include "pc/memory.h"

namespace kesto {

// Offsets of the words kept in the static area. Every module that keeps a static word in the
// data segment names it here, so the layout stays in one place.
namespace data_layout {
// Four far pointers at offsets 2, 6, 10 and 14: the entry points machine code run as a
// command calls back through.
inline constexpr uint16_t kCallbackTable = 0x0002;
inline constexpr uint16_t kCallbackCount = 4;
// Near heap: first byte of the heap, its top, high-water mark, free list head (0 = empty)
// and the reserve kept free below the stack pointer.
inline constexpr uint16_t kHeapBase = 0x0012;
inline constexpr uint16_t kHeapTop = 0x0014;
inline constexpr uint16_t kHeapHighWater = 0x0016;
inline constexpr uint16_t kFreeListHead = 0x0018;
inline constexpr uint16_t kHeapReserve = 0x001A;
// Words of other modules go from here on.
inline constexpr uint16_t kModuleWords = 0x0020;
// The record a swap store passes to the XMS or EMS driver for one move (at most 32 bytes).
inline constexpr uint16_t kSwapMoveRecord = 0x00E0;
inline constexpr uint16_t kSwapMoveRecordSize = 0x0020;
// The code that hooks the video interrupt while a program runs for the script (it passes
// every call but the run-script function on), and the external service table handed to
// machine code run as a command (eight far pointers).
inline constexpr uint16_t kVideoHook = 0x0020;
inline constexpr uint16_t kVideoHookSize = 0x0010;
inline constexpr uint16_t kExternalServices = 0x0030;
inline constexpr uint16_t kExternalServicesSize = 0x0020;
// The private stack the mouse event routine calls the driver on at interrupt time.
inline constexpr uint16_t kMouseStack = 0x0050;
inline constexpr uint16_t kMouseStackSize = 0x0090;
// A buffer lent to one DOS or BIOS call at a time (texts to print, names to open); no call
// keeps anything in it.
inline constexpr uint16_t kCallBuffer = 0x0100;
inline constexpr uint16_t kCallBufferSize = 0x0100;
// End of the static data; the near heap begins 2 bytes above it.
inline constexpr uint16_t kStaticEnd = 0x0200;
inline constexpr uint16_t kHeapStart = kStaticEnd + 2;
static_assert(kCallBuffer + kCallBufferSize <= kStaticEnd);
static_assert(kSwapMoveRecord + kSwapMoveRecordSize <= kCallBuffer);
static_assert(kExternalServices + kExternalServicesSize <= kMouseStack);
static_assert(kMouseStack + kMouseStackSize <= kSwapMoveRecord);
}  // namespace data_layout

class DataSegment {
 public:
  explicit DataSegment(pc::Memory& memory)
      : memory_(&memory), bytes_(memory.Raw()), written_(memory.WriteWindowFlag(0, 0x10000)) {}

  // Places the segment: its paragraph and its length in bytes (at most 64 KB; the stack
  // starts at the end). Sets the stack pointer to the end.
  void Place(uint16_t segment, uint32_t size_bytes) {
    segment_ = segment;
    size_ = size_bytes > 0x10000 ? 0x10000 : size_bytes;
    stack_pointer_ = size_;
    // A segment wholly in plain RAM is read and written in place.
    bytes_ = Linear(0) + 0x10000 <= pc::kDeviceStart ? memory_->Raw() + Linear(0) : nullptr;
    written_ = bytes_ ? memory_->WriteWindowFlag(Linear(0), 0x10000) : nullptr;
  }

  uint16_t segment() const { return segment_; }
  // Bytes from the segment's start to its end (the stack top), 1 to 65536.
  uint32_t size() const { return size_; }
  // The stack pointer the memory figures use: offset of the lowest byte the stack may be
  // using, counted from the segment start (65536 for an empty stack at the top of 64 KB).
  uint32_t stack_pointer() const { return stack_pointer_; }
  void set_stack_pointer(uint32_t sp) { stack_pointer_ = sp; }

  pc::FarPtr Far(uint16_t offset) const { return pc::FarPtr{segment_, offset}; }
  uint32_t Linear(uint16_t offset) const { return (uint32_t{segment_} << 4) + offset; }
  pc::Memory& memory() const { return *memory_; }

  // Typed access at near offsets; offsets wrap inside the segment. They sit on every path of
  // the statement loop, so they are always inlined.
  [[gnu::always_inline]] uint8_t Read8(uint16_t offset) const {
    if (bytes_) return bytes_[offset];
    return memory_->Read8(Linear(offset));
  }
  [[gnu::always_inline]] void Write8(uint16_t offset, uint8_t value) {
    if (bytes_) {
      bytes_[offset] = value;
      NoteWritten(offset, 1);
      return;
    }
    memory_->Write8(Linear(offset), value);
  }
  [[gnu::always_inline]] uint16_t Read16(uint16_t offset) const {
    if (offset == 0xFFFF) return static_cast<uint16_t>(Read8(0xFFFF) | (Read8(0) << 8));
    if (bytes_) {
      if constexpr (std::endian::native == std::endian::little) {
        uint16_t value;
        std::memcpy(&value, bytes_ + offset, 2);
        return value;
      }
      return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    return memory_->Read16(Linear(offset));
  }
  [[gnu::always_inline]] void Write16(uint16_t offset, uint16_t value) {
    if (offset == 0xFFFF) {
      Write8(0xFFFF, static_cast<uint8_t>(value));
      Write8(0, static_cast<uint8_t>(value >> 8));
      return;
    }
    if (bytes_) {
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes_ + offset, &value, 2);
      } else {
        bytes_[offset] = static_cast<uint8_t>(value);
        bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
      }
      NoteWritten(offset, 2);
      return;
    }
    memory_->Write16(Linear(offset), value);
  }
  uint32_t Read32(uint16_t offset) const {
    return Read16(offset) | (uint32_t{Read16(static_cast<uint16_t>(offset + 2))} << 16);
  }
  void Write32(uint16_t offset, uint32_t value) {
    Write16(offset, static_cast<uint16_t>(value));
    Write16(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
  }
  pc::FarPtr ReadFarPtr(uint16_t offset) const { return pc::FarPtr::FromPacked(Read32(offset)); }
  void WriteFarPtr(uint16_t offset, pc::FarPtr p) { Write32(offset, p.Packed()); }

  // Block access; the range must lie inside the segment (offset + length <= 65536). In
  // plain RAM each is one host memory operation.
  void ReadBlock(uint16_t offset, std::span<uint8_t> out) const {
    if (bytes_ && offset + out.size() <= 0x10000) {
      std::memcpy(out.data(), bytes_ + offset, out.size());
      return;
    }
    memory_->ReadBlock(Linear(offset), out);
  }
  void WriteBlock(uint16_t offset, std::span<const uint8_t> in) {
    if (bytes_ && written_ && offset + in.size() <= 0x10000) {
      if (in.empty()) return;
      std::memcpy(bytes_ + offset, in.data(), in.size());
      *written_ = true;
      return;
    }
    memory_->WriteBlock(Linear(offset), in);
  }
  void Fill(uint16_t offset, uint32_t count, uint8_t value) {
    if (bytes_ && written_ && offset + count <= 0x10000) {
      if (count == 0) return;
      std::memset(bytes_ + offset, value, count);
      *written_ = true;
      return;
    }
    memory_->Fill(Linear(offset), count, value);
  }
  // Copies inside the segment, as if byte by byte upwards.
  void Move(uint16_t to, uint16_t from, uint32_t count) {
    // A source that overlaps the destination from below repeats its bytes (as REP MOVSB
    // does), which the machine's own copy does.
    const bool repeats = to > from && static_cast<uint32_t>(to - from) < count;
    if (bytes_ && written_ && !repeats && to + count <= 0x10000 && from + count <= 0x10000) {
      if (count == 0) return;
      std::memmove(bytes_ + to, bytes_ + from, count);
      *written_ = true;
      return;
    }
    memory_->Move(Linear(to), Linear(from), count);
  }
  std::string ReadString(uint16_t offset, uint32_t max_length = 0x10000) const {
    uint32_t room = 0x10000 - offset;
    return memory_->ReadString(Linear(offset), max_length < room ? max_length : room);
  }
  void WriteString(uint16_t offset, std::string_view text, bool with_nul = true) {
    memory_->WriteString(Linear(offset), text, with_nul);
  }

  // Static words by their layout offset.
  [[gnu::always_inline]] uint16_t Word(uint16_t layout_offset) const {
    return Read16(layout_offset);
  }
  [[gnu::always_inline]] void SetWord(uint16_t layout_offset, uint16_t value) {
    Write16(layout_offset, value);
  }

 private:
  // After an in-place write: one flag for the whole segment when memory gave it a write
  // window, the written pages otherwise.
  [[gnu::always_inline]] void NoteWritten(uint16_t offset, uint32_t count) {
    if (written_) {
      *written_ = true;
    } else {
      memory_->NoteWritten(Linear(offset), count);
    }
  }

  pc::Memory* memory_;
  uint16_t segment_ = 0;
  uint32_t size_ = 0x10000;
  uint32_t stack_pointer_ = 0x10000;
  uint8_t* bytes_ = nullptr;  // the segment's bytes when it lies in plain RAM
  bool* written_ = nullptr;   // the segment's write window flag, with bytes_
};

}  // namespace kesto
