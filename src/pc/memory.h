// The machine's address space: 1 MiB of conventional memory and ROM plus the high memory
// area, with A0000h-BFFFFh routed to the display adapter. Little-endian accessors.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/far_ptr.h"

namespace pc {

inline constexpr uint32_t kConventionalEnd = 0xA0000;  // first byte past conventional memory
inline constexpr uint32_t kDeviceStart = 0xA0000;      // display memory window
inline constexpr uint32_t kDeviceEnd = 0xC0000;
inline constexpr uint32_t kRomStart = 0xC0000;
inline constexpr uint32_t kMegabyte = 0x100000;
inline constexpr uint32_t kAddressSpaceSize = 0x110000;  // 1 MiB plus the high memory area

// What answers accesses to A0000h-BFFFFh. The display adapters implement it; until one is
// attached the window is plain RAM.
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t Read(uint32_t linear) = 0;
  virtual void Write(uint32_t linear, uint8_t value) = 0;
  // Runs of bytes inside the window, with the same result as byte by byte upwards; devices
  // override them with faster paths where their state allows.
  virtual void ReadRun(uint32_t linear, uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] = Read(linear + i);
  }
  virtual void WriteRun(uint32_t linear, const uint8_t* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Write(linear + i, in[i]);
  }
};

class Memory {
 public:
  static constexpr uint32_t kPageSize = 4096;
  static constexpr uint32_t kPageCount = kAddressSpaceSize / kPageSize;
  using PageSet = std::bitset<kPageCount>;

  Memory();

  // Plain RAM below the device window is read and written in place; everything else takes
  // the general path.
  uint8_t Read8(uint32_t linear) const {
    if (linear < kDeviceStart) return bytes_[linear];
    return Read8Slow(linear);
  }
  void Write8(uint32_t linear, uint8_t value) {
    if (linear < kDeviceStart) {
      bytes_[linear] = value;
      dirty_pages_[linear / kPageSize] = true;
      return;
    }
    Write8Slow(linear, value);
  }
  uint16_t Read16(uint32_t linear) const {
    if (linear + 1 < kDeviceStart)
      return static_cast<uint16_t>(bytes_[linear] | (bytes_[linear + 1] << 8));
    return Read16Slow(linear);
  }
  void Write16(uint32_t linear, uint16_t value) {
    if (linear + 1 < kDeviceStart) {
      bytes_[linear] = static_cast<uint8_t>(value);
      bytes_[linear + 1] = static_cast<uint8_t>(value >> 8);
      dirty_pages_[linear / kPageSize] = true;
      dirty_pages_[(linear + 1) / kPageSize] = true;
      return;
    }
    Write16Slow(linear, value);
  }
  uint32_t Read32(uint32_t linear) const;
  void Write32(uint32_t linear, uint32_t value);

  // For views over plain RAM that write the bytes in place: notes that the host side wrote
  // [linear, linear + count), which must lie below the device window.
  [[gnu::always_inline]] void NoteWritten(uint32_t linear, uint32_t count) {
    const uint32_t first = linear / kPageSize;
    const uint32_t last = (linear + count - 1) / kPageSize;
    dirty_pages_[first] = true;
    if (last != first) MarkDirty(linear, linear + count);
  }

  uint8_t Read8(FarPtr p) const { return Read8(p.Linear()); }
  void Write8(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }
  uint16_t Read16(FarPtr p) const { return Read16(p.Linear()); }
  void Write16(FarPtr p, uint16_t v) { Write16(p.Linear(), v); }
  uint32_t Read32(FarPtr p) const { return Read32(p.Linear()); }
  void Write32(FarPtr p, uint32_t v) { Write32(p.Linear(), v); }
  FarPtr ReadFarPtr(uint32_t linear) const { return FarPtr::FromPacked(Read32(linear)); }
  void WriteFarPtr(uint32_t linear, FarPtr p) { Write32(linear, p.Packed()); }

  // Block copies between the host and the machine; they pass through the device window.
  void ReadBlock(uint32_t linear, std::span<uint8_t> out) const;
  void WriteBlock(uint32_t linear, std::span<const uint8_t> in);
  void Fill(uint32_t linear, uint32_t count, uint8_t value);
  // Copies inside the machine, as if byte by byte upwards (overlap behaves like REP MOVSB).
  void Move(uint32_t to, uint32_t from, uint32_t count);
  // NUL-terminated string at a linear address, at most max_length bytes.
  std::string ReadString(uint32_t linear, uint32_t max_length = 0x10000) const;
  void WriteString(uint32_t linear, std::string_view text, bool with_nul = true);

  void AttachDevice(MemoryDevice* device) { device_ = device; }
  MemoryDevice* device() const { return device_; }

  // Backing store for the CPU's direct mapping. The device window inside it is unused.
  uint8_t* Raw() { return bytes_.data(); }
  const uint8_t* Raw() const { return bytes_.data(); }

  // The 4 KB pages the host side wrote outside the device window since the last call, so
  // the CPU can drop code it translated from bytes that changed.
  PageSet TakeCodeDirty() {
    for (WriteWindow& window : windows_) {
      if (!window.written) continue;
      window.written = false;
      for (uint32_t page = window.first_page; page <= window.last_page; ++page)
        dirty_pages_.set(page);
    }
    PageSet pages = dirty_pages_;
    dirty_pages_.reset();
    return pages;
  }

  // A window of plain RAM below the device window whose host-side writers only raise a flag
  // (one store) instead of noting each write: every page of the window counts as written
  // at the next TakeCodeDirty after the flag was raised. Views that write many small values
  // (the interpreter's data segment) use it. The same range gives the same flag; nullptr
  // when the range is not plain RAM or no window is left (the writer then notes each write).
  bool* WriteWindowFlag(uint32_t linear, uint32_t count);

 private:
  uint8_t Read8Slow(uint32_t linear) const;
  void Write8Slow(uint32_t linear, uint8_t value);
  uint16_t Read16Slow(uint32_t linear) const;
  void Write16Slow(uint32_t linear, uint16_t value);
  // Whether [linear, linear + count) is plain bytes without wrapping or the device window.
  bool IsPlain(uint32_t linear, uint32_t count) const;
  static bool InDevice(uint32_t linear) { return linear >= kDeviceStart && linear < kDeviceEnd; }
  static uint32_t Wrap(uint32_t linear) { return linear % kAddressSpaceSize; }

  struct WriteWindow {
    uint32_t first_page = 0;
    uint32_t last_page = 0;
    bool used = false;
    bool written = false;
  };
  static constexpr size_t kMaxWriteWindows = 8;

  std::vector<uint8_t> bytes_;
  MemoryDevice* device_ = nullptr;
  PageSet dirty_pages_ = PageSet{}.set();
  std::array<WriteWindow, kMaxWriteWindows> windows_{};

  void MarkDirty(uint32_t first, uint32_t end) {
    for (uint32_t page = first / kPageSize; page <= (end - 1) / kPageSize && page < kPageCount;
         ++page)
      dirty_pages_.set(page);
  }
};

}  // namespace pc
