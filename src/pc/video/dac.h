// The colour look-up table (DAC): 256 entries of three 6-bit levels behind ports 3C6h-3C9h,
// with separate read and write indexes that advance after every third component. A HiColor
// DAC also has a command register, reached by reading the PEL mask four times in a row, that
// switches it to 15-, 16- or 24-bit direct colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::video {

enum class DacMode { kPalette, kDirect15, kDirect16, kDirect24 };

class Dac {
 public:
  explicit Dac(bool hicolor) : hicolor_(hicolor) {}

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // Entry i as 6-bit levels.
  const std::array<uint8_t, 3>& entry(int i) const { return entries_[size_t(i) & 0xFF]; }
  void SetEntry(int i, uint8_t r, uint8_t g, uint8_t b);
  uint8_t pel_mask() const { return pel_mask_; }
  void set_pel_mask(uint8_t m) { pel_mask_ = m; }
  DacMode mode() const { return mode_; }
  void set_mode(DacMode m);
  // Bytes that make one pixel in direct colour (0 in palette mode).
  int direct_bytes() const;
  uint8_t command() const { return command_; }
  // Incremented by every change of an entry, the mask or the mode.
  uint64_t serial() const { return serial_; }

 private:
  bool hicolor_;
  std::array<std::array<uint8_t, 3>, 256> entries_{};
  uint8_t pel_mask_ = 0xFF;
  uint8_t write_index_ = 0, read_index_ = 0;
  int write_component_ = 0, read_component_ = 0;
  std::array<uint8_t, 3> pending_{};
  bool reading_ = false;  // state shown at 3C7h: the last index written was the read index
  int mask_reads_ = 0;    // consecutive reads of 3C6h, for the command register
  uint8_t command_ = 0;
  DacMode mode_ = DacMode::kPalette;
  uint64_t serial_ = 0;
};

}  // namespace pc::video
