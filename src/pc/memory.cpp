// Address space accessors. Everything outside the device window is a flat byte array that the
// CPU maps directly; the window forwards to the attached display adapter or, without one,
// stays plain RAM.
#include "pc/memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pc {

// An access ends up either in bytes_ or at device_, and the single-byte slow paths set the rule:
// wrap the address, test the device window, and mark RAM written outside it as dirty. The block
// operations reach the same result faster, with one host copy for a plain range and, in some of
// them, whole runs for a range inside the window. What fits neither goes byte by byte, which
// covers ranges that cross a window edge. Code that stores into bytes_ directly has to call
// MarkDirty itself.
Memory::Memory() : bytes_(kAddressSpaceSize, 0) {}

uint8_t Memory::Read8Slow(uint32_t linear) const {
  linear = Wrap(linear);
  if (device_ && InDevice(linear)) return device_->Read(linear);
  return bytes_[linear];
}

void Memory::Write8Slow(uint32_t linear, uint8_t value) {
  linear = Wrap(linear);
  if (InDevice(linear)) {
    if (device_) {
      device_->Write(linear, value);
      return;
    }
  } else {
    // Window addresses are not marked here, even when no device is attached and the byte lands in
    // bytes_.
    MarkDirty(linear, linear + 1);
  }
  bytes_[linear] = value;
}

uint16_t Memory::Read16Slow(uint32_t linear) const {
  return static_cast<uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
}

void Memory::Write16Slow(uint32_t linear, uint16_t value) {
  Write8(linear, static_cast<uint8_t>(value));
  Write8(linear + 1, static_cast<uint8_t>(value >> 8));
}

uint32_t Memory::Read32(uint32_t linear) const {
  return Read16(linear) | (uint32_t{Read16(linear + 2)} << 16);
}

void Memory::Write32(uint32_t linear, uint32_t value) {
  Write16(linear, static_cast<uint16_t>(value));
  Write16(linear + 2, static_cast<uint16_t>(value >> 16));
}

void Memory::ReadBlock(uint32_t linear, std::span<uint8_t> out) const {
  uint32_t start = Wrap(linear);
  // With a device attached, 16 bytes starting 8 below kDeviceStart fail both shortcuts and go
  // through Read8, eight from RAM and eight from the device.
  bool plain = !device_ || start + out.size() <= kDeviceStart || start >= kDeviceEnd;
  if (plain && start + out.size() <= kAddressSpaceSize) {
    std::copy_n(bytes_.begin() + start, out.size(), out.begin());
    return;
  }
  if (device_ && InDevice(start) && start + out.size() <= kDeviceEnd) {
    device_->ReadRun(start, out.data(), static_cast<uint32_t>(out.size()));
    return;
  }
  for (size_t i = 0; i < out.size(); ++i) out[i] = Read8(linear + static_cast<uint32_t>(i));
}

void Memory::WriteBlock(uint32_t linear, std::span<const uint8_t> in) {
  uint32_t start = Wrap(linear);
  bool plain = !device_ || start + in.size() <= kDeviceStart || start >= kDeviceEnd;
  if (plain && start + in.size() <= kAddressSpaceSize) {
    std::copy(in.begin(), in.end(), bytes_.begin() + start);
    MarkDirty(start, start + static_cast<uint32_t>(in.size()));
    return;
  }
  if (device_ && InDevice(start) && start + in.size() <= kDeviceEnd) {
    device_->WriteRun(start, in.data(), static_cast<uint32_t>(in.size()));
    return;
  }
  for (size_t i = 0; i < in.size(); ++i) Write8(linear + static_cast<uint32_t>(i), in[i]);
}

// Returns the flag kept for the pages a range covers, or null when the range is empty, extends
// past kDeviceStart or finds the table full. Ranges covering the same pages share one flag, so
// clearing it for one caller clears it for the other.
bool* Memory::WriteWindowFlag(uint32_t linear, uint32_t count) {
  if (count == 0 || linear >= kDeviceStart || count > kDeviceStart - linear) return nullptr;
  const uint32_t first = linear / kPageSize;
  const uint32_t last = (linear + count - 1) / kPageSize;
  for (WriteWindow& window : windows_) {
    if (window.used && window.first_page == first && window.last_page == last) {
      return &window.written;
    }
  }
  for (WriteWindow& window : windows_) {
    if (window.used) continue;
    // A new window starts out as written, so its first check reports a change.
    window = WriteWindow{first, last, true, true};
    return &window.written;
  }
  return nullptr;
}

bool Memory::IsPlain(uint32_t linear, uint32_t count) const {
  // Subtracting keeps the test from overflowing. Addresses are not wrapped here, so one past the
  // end sends the caller to its slower path.
  if (linear >= kAddressSpaceSize || count > kAddressSpaceSize - linear) return false;
  return !device_ || linear + count <= kDeviceStart || linear >= kDeviceEnd;
}

void Memory::Fill(uint32_t linear, uint32_t count, uint8_t value) {
  if (count == 0) return;
  if (IsPlain(linear, count)) {
    std::fill_n(bytes_.begin() + linear, count, value);
    MarkDirty(linear, linear + count);
    return;
  }
  const uint32_t start = Wrap(linear);
  if (device_ && InDevice(start) && start + count <= kDeviceEnd) {
    uint8_t run[512];
    std::fill(std::begin(run), std::end(run), value);
    for (uint32_t done = 0; done < count;) {
      // A fill of 1300 bytes reaches the device as runs of 512, 512 and 276.
      const uint32_t n = std::min<uint32_t>(count - done, sizeof run);
      device_->WriteRun(start + done, run, n);
      done += n;
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) Write8(linear + i, value);
}

void Memory::Move(uint32_t to, uint32_t from, uint32_t count) {
  if (count == 0) return;
  // Plain memory in one host operation, unless the source overlaps the destination from
  // below: copying upwards byte by byte then repeats the bytes, as REP MOVSB does.
  const bool repeats = to > from && to - from < count;
  // With from 100, to 102 and count 6, a leading AB becomes ABABAB at 102, which memmove would not
  // give. When the destination lies below the source, both ways agree.
  if (!repeats && IsPlain(to, count) && IsPlain(from, count)) {
    std::memmove(bytes_.data() + to, bytes_.data() + from, count);
    MarkDirty(to, to + count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) Write8(to + i, Read8(from + i));
}

std::string Memory::ReadString(uint32_t linear, uint32_t max_length) const {
  // The whole max_length must be plain, though the text may be shorter. The loop further down
  // stops at the NUL, so it reads nothing from a device that lies beyond it.
  if (IsPlain(linear, max_length)) {
    const char* start = reinterpret_cast<const char*>(bytes_.data() + linear);
    return std::string(start, strnlen(start, max_length));
  }
  std::string text;
  for (uint32_t i = 0; i < max_length; ++i) {
    uint8_t c = Read8(linear + i);
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void Memory::WriteString(uint32_t linear, std::string_view text, bool with_nul) {
  // The NUL counts toward the tested and marked range: "AB" with a NUL needs three plain bytes.
  const uint32_t length = static_cast<uint32_t>(text.size()) + (with_nul ? 1 : 0);
  if (IsPlain(linear, length)) {
    std::copy(text.begin(), text.end(), bytes_.begin() + linear);
    if (with_nul) bytes_[linear + text.size()] = 0;
    if (length != 0) MarkDirty(linear, linear + length);
    return;
  }
  for (size_t i = 0; i < text.size(); ++i)
    Write8(linear + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
  if (with_nul) Write8(linear + static_cast<uint32_t>(text.size()), 0);
}

}  // namespace pc
