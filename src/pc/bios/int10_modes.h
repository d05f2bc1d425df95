// The video modes the video BIOS can set (standard VGA, chipset and VBE modes) and the VGA
// register values that produce each of them, derived from the mode's geometry and timing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/profile.h"

namespace pc::bios {

enum class ModeKind : uint8_t {
  kText,    // character and attribute cells
  kCga4,    // 2 bits per pixel, CGA layout at B800h
  kCga2,    // 1 bit per pixel, CGA layout at B800h
  kPlanar,  // EGA/VGA planes at A000h (16, 4 or 2 colours)
  kVga256,  // chain-4 256 colours (mode 13h)
  kPacked,  // super-VGA packed pixels: 8, 15, 16 or 24 bits, banked at A000h
};

inline constexpr uint16_t kNoBiosNumber = 0xFFFF;

struct ModeInfo {
  uint16_t bios;  // AH=00h number, or kNoBiosNumber
  uint16_t vbe;   // VBE mode number, or 0
  ModeKind kind;
  uint16_t width;       // pixels; columns in text modes
  uint16_t height;      // pixels; rows in text modes
  uint8_t bits;         // bits per pixel: 4 in text and 16-colour modes, 1, 2, 8, 15, 16, 24
  uint8_t char_height;  // text cell height, or the height of the BIOS font in graphics
  uint16_t lines;       // scan lines the display shows (200-line modes are doubled to 400)
  bool mono = false;    // monochrome display addressing (3B4h, B000h)
  uint8_t plane_enable = 0x0F;
  uint16_t pitch = 0;  // bytes per scan line when the BIOS widens the line; 0: from the width

  bool text() const { return kind == ModeKind::kText; }
  uint16_t segment() const;
  int bytes_per_pixel() const { return bits <= 8 ? 1 : bits <= 16 ? 2 : 3; }
  uint32_t bytes_per_line() const;  // in one plane for planar modes
  uint32_t columns() const { return text() ? width : width / 8; }
  uint32_t rows() const { return text() ? height : height / char_height; }
  uint32_t colours() const;
};

// The standard VGA modes 00h-13h.
std::span<const ModeInfo> StandardModes();
// VBE modes 100h-11Bh.
std::span<const ModeInfo> VbeModes();
// The BIOS modes of the ET4000 (29h-38h).
std::span<const ModeInfo> Et4000Modes();
// The extended modes of a chipset's BIOS (the ET4000's above; empty for none). Everex and
// Video Seven set theirs through their own functions (AX=0070h and AX=6F05h, mode in BL).
std::span<const ModeInfo> ChipsetModes(Chipset chipset);
bool SetThroughVendorCall(Chipset chipset);

// Register values for a mode, written in this order by the mode set.
struct RegisterSet {
  uint8_t misc = 0;
  std::array<uint8_t, 5> seq{};
  std::array<uint8_t, 0x19> crtc{};
  std::array<uint8_t, 9> gc{};
  std::array<uint8_t, 0x15> attr{};
  // Bits above the standard registers, for the chipset: horizontal total and display end
  // bit 8, vertical total, display end, retrace start, line compare bit 10, offset bit 8.
  uint32_t horizontal_high = 0, vertical_high = 0, offset_high = 0;
  uint32_t dot_clock_hz = 0;  // 0 for the two standard clocks
};
RegisterSet ComputeRegisters(const ModeInfo& mode);

}  // namespace pc::bios
