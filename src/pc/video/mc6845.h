// The 6845 CRT controller of the CGA, MDA, Hercules, InColor, PCjr, Tandy, AT&T and Toshiba
// displays: an index register and 18 registers of horizontal and vertical timing in character
// clocks and character rows, the start address and the cursor. Registers 0-13 are write-only
// (they read 00h), 14-17 read back; indexes past 17 do not exist.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace pc::video {

struct Mc6845 {
  static constexpr int kCount = 18;
  uint8_t index = 0;
  std::array<uint8_t, kCount> reg{};

  // Bits each register keeps.
  static constexpr std::array<uint8_t, kCount> kMask = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F,
                                                        0x7F, 0x7F, 0x03, 0x1F, 0x7F, 0x1F,
                                                        0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF};

  // Stores a data write at the current index; false when nothing changed.
  bool Write(uint8_t value) {
    if (index >= kCount) return false;
    uint8_t v = uint8_t(value & kMask[index]);
    if (reg[index] == v) return false;
    reg[index] = v;
    return true;
  }
  uint8_t Read() const { return index >= 14 && index < kCount ? reg[index] : 0x00; }

  // Character clocks per line, rows per frame and scan lines per row, never below what the
  // scan needs to make progress, so impossible values give a small picture, not a stall.
  int horizontal_total() const { return std::max(reg[0] + 1, 2); }
  int displayed_columns() const { return std::min<int>(reg[1], horizontal_total() - 1); }
  int row_scan_lines() const { return (reg[9] & 0x1F) + 1; }
  int vertical_total_rows() const { return (reg[4] & 0x7F) + 1; }
  int displayed_rows() const { return std::min<int>(reg[6] & 0x7F, vertical_total_rows()); }
  int total_lines() const {
    return std::max(vertical_total_rows() * row_scan_lines() + (reg[5] & 0x1F), 2);
  }
  int displayed_lines() const {
    return std::min(displayed_rows() * row_scan_lines(), total_lines() - 1);
  }
  int vsync_line() const { return (reg[7] & 0x7F) * row_scan_lines(); }
  uint32_t start_address() const { return uint32_t((reg[12] & 0x3F) << 8) | reg[13]; }
  uint32_t cursor_address() const { return uint32_t((reg[14] & 0x3F) << 8) | reg[15]; }
  int cursor_start() const { return reg[10] & 0x1F; }
  int cursor_end() const { return reg[11] & 0x1F; }
  // Bits 5-6 of register 10: 0 steady, 1 no cursor, 2 blinking every 16 frames, 3 every 32.
  int cursor_mode() const { return (reg[10] >> 5) & 3; }
};

}  // namespace pc::video
