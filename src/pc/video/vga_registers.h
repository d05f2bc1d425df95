// The VGA's register files as named bits: sequencer, graphics controller, CRT controller and
// attribute controller. Each struct holds the raw bytes the ports read and write; the
// accessors name what the hardware does with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::video {

struct Sequencer {
  static constexpr int kCount = 5;
  uint8_t index = 0;
  std::array<uint8_t, kCount> reg{};

  // 00h: reset
  bool running() const { return (reg[0] & 0x03) == 0x03; }
  // 01h: clocking mode
  bool eight_dot() const { return reg[1] & 0x01; }
  bool half_dot_clock() const { return reg[1] & 0x08; }
  bool screen_off() const { return reg[1] & 0x20; }
  // 02h: map mask
  uint8_t map_mask() const { return reg[2] & 0x0F; }
  // 03h: character map select; map A is used when attribute bit 3 is set, map B otherwise
  int map_a() const { return ((reg[3] >> 2) & 3) | ((reg[3] >> 3) & 4); }
  int map_b() const { return (reg[3] & 3) | ((reg[3] >> 2) & 4); }
  // 04h: memory mode
  bool odd_even_writes() const { return !(reg[4] & 0x04); }
  bool chain4() const { return reg[4] & 0x08; }
};

struct GraphicsController {
  static constexpr int kCount = 9;
  uint8_t index = 0;
  std::array<uint8_t, kCount> reg{};

  // 00h: set/reset, 01h: enable set/reset
  uint8_t set_reset() const { return reg[0] & 0x0F; }
  uint8_t enable_set_reset() const { return reg[1] & 0x0F; }
  // 02h: colour compare, 07h: colour don't care
  uint8_t colour_compare() const { return reg[2] & 0x0F; }
  uint8_t colour_dont_care() const { return reg[7] & 0x0F; }
  // 03h: data rotate and function select (0 replace, 1 AND, 2 OR, 3 XOR)
  int rotate() const { return reg[3] & 0x07; }
  int function() const { return (reg[3] >> 3) & 0x03; }
  // 04h: read map select
  int read_map() const { return reg[4] & 0x03; }
  // 05h: graphics mode
  int write_mode() const { return reg[5] & 0x03; }
  bool read_mode_compare() const { return reg[5] & 0x08; }
  bool odd_even_reads() const { return reg[5] & 0x10; }
  bool shift_interleave() const { return reg[5] & 0x20; }  // CGA 2 bits per pixel
  bool shift_256() const { return reg[5] & 0x40; }
  // 06h: miscellaneous
  bool graphics() const { return reg[6] & 0x01; }
  bool chain_odd_even() const { return reg[6] & 0x02; }
  int memory_map() const { return (reg[6] >> 2) & 0x03; }
  // 08h: bit mask
  uint8_t bit_mask() const { return reg[8]; }
};

struct Crtc {
  static constexpr int kCount = 0x19;
  uint8_t index = 0;
  std::array<uint8_t, kCount> reg{};
  // The EGA's controller counts its totals from a different base (and lacks the VGA's ninth
  // and tenth bits, which its register masks keep clear).
  bool ega = false;

  // 00h-05h: horizontal timing, in character clocks
  int horizontal_total() const { return reg[0x00] + (ega ? 2 : 5); }
  int horizontal_display_end() const { return reg[0x01] + 1; }
  // 06h, 07h, 10h-12h, 15h: vertical timing, in scan lines (bits 8 and 9 from 07h)
  int vertical_total() const {
    return (reg[0x06] | ((reg[0x07] & 0x01) << 8) | ((reg[0x07] & 0x20) << 4)) + (ega ? 1 : 2);
  }
  int vertical_display_end() const {
    return (reg[0x12] | ((reg[0x07] & 0x02) << 7) | ((reg[0x07] & 0x40) << 3)) + 1;
  }
  int vertical_retrace_start() const {
    return reg[0x10] | ((reg[0x07] & 0x04) << 6) | ((reg[0x07] & 0x80) << 2);
  }
  int vertical_retrace_end() const { return reg[0x11] & 0x0F; }
  bool protect() const { return reg[0x11] & 0x80; }
  // 08h: preset row scan
  int preset_row_scan() const { return reg[0x08] & 0x1F; }
  // 09h: maximum scan line
  int max_scan_line() const { return reg[0x09] & 0x1F; }
  bool double_scan() const { return reg[0x09] & 0x80; }
  int line_compare() const {
    return reg[0x18] | ((reg[0x07] & 0x10) << 4) | ((reg[0x09] & 0x40) << 3);
  }
  // 0Ah, 0Bh: cursor start and end
  bool cursor_off() const { return reg[0x0A] & 0x20; }
  int cursor_start() const { return reg[0x0A] & 0x1F; }
  int cursor_end() const { return reg[0x0B] & 0x1F; }
  // 0Ch, 0Dh: start address; 0Eh, 0Fh: cursor location
  uint32_t start_address() const { return (uint32_t{reg[0x0C]} << 8) | reg[0x0D]; }
  uint32_t cursor_location() const { return (uint32_t{reg[0x0E]} << 8) | reg[0x0F]; }
  // 13h: offset, in units of two memory addresses
  int offset() const { return reg[0x13]; }
  // 14h: underline location
  int underline_row() const { return reg[0x14] & 0x1F; }
  bool doubleword() const { return reg[0x14] & 0x40; }
  // 17h: mode control
  bool cga_interleave() const { return !(reg[0x17] & 0x01); }       // MA13 := row scan 0
  bool hercules_interleave() const { return !(reg[0x17] & 0x02); }  // MA14 := row scan 1
  bool count_by_two() const { return reg[0x17] & 0x08; }  // the address advances every 2 clocks
  bool address_wrap_15() const { return reg[0x17] & 0x20; }
  bool byte_mode() const { return reg[0x17] & 0x40; }
};

struct AttributeController {
  static constexpr int kCount = 0x15;
  uint8_t index = 0;         // bits 0-4 the register, bit 5 palette address source
  bool expect_data = false;  // the flip-flop: false = the next 3C0h write is an index
  std::array<uint8_t, kCount> reg{};

  bool display_enabled() const { return index & 0x20; }
  // 10h: mode control
  bool graphics() const { return reg[0x10] & 0x01; }
  bool mono_emulation() const { return reg[0x10] & 0x02; }
  bool line_graphics() const { return reg[0x10] & 0x04; }
  bool blink() const { return reg[0x10] & 0x08; }
  bool pan_after_split_reset() const { return reg[0x10] & 0x20; }
  bool pixel_double() const { return reg[0x10] & 0x40; }  // 8-bit pixels over two dot clocks
  bool p54_select() const { return reg[0x10] & 0x80; }
  // 11h: overscan; 12h: colour plane enable; 13h: horizontal pel panning; 14h: colour select
  uint8_t overscan() const { return reg[0x11]; }
  uint8_t plane_enable() const { return reg[0x12] & 0x0F; }
  int pel_panning() const { return reg[0x13] & 0x0F; }
  uint8_t colour_select() const { return reg[0x14] & 0x0F; }
};

// The MCGA's registers beyond its 6845-style CRT controller (indexes 00h-0Fh): CRTC 10h-12h,
// the CGA mode and colour select registers, and the character generator's two fonts.
struct McgaRegisters {
  // CRTC 10h: mode control
  uint8_t mode_control = 0;
  bool packed_256() const { return mode_control & 0x01; }  // a byte per pixel, 320 wide
  bool linear_2() const { return mode_control & 0x02; }    // a bit per pixel, 640x480
  // CRTC 11h: interrupt control; 12h: character generator control (bit 0 selects the font
  // of attribute bit 3 clear, bit 1 that of attribute bit 3 set)
  uint8_t interrupt_control = 0;
  uint8_t cg_control = 0;
  // 3D8h: CGA mode
  uint8_t cga_mode = 0x29;
  bool text_80() const { return cga_mode & 0x01; }
  bool graphics() const { return cga_mode & 0x02; }
  bool burst_off() const { return cga_mode & 0x04; }
  bool video_on() const { return cga_mode & 0x08; }
  bool high_res() const { return cga_mode & 0x10; }
  bool blink() const { return cga_mode & 0x20; }
  // 3D9h: colour select
  uint8_t colour_select = 0x30;
  static constexpr int kFontBytes = 2 * 256 * 16;
  std::array<uint8_t, kFontBytes> font{};
};

}  // namespace pc::video
