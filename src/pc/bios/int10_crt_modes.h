// The BIOS modes of the 6845-based cards and the register values that set them: CGA text and
// graphics, monochrome text, the PCjr and Tandy 16-colour modes, and the 640x400 modes of the
// AT&T 6300 (40h) and the Toshiba plasma display (74h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/bios/int10_modes.h"
#include "pc/profile.h"

namespace pc::bios {

struct CrtMode {
  ModeInfo info;                                 // geometry for the shared text and pixel functions
  std::array<uint8_t, 16> crtc;                  // 6845 registers 0-15
  uint8_t mode_control;                          // 3D8h, or 3B8h for the monochrome mode
  uint8_t colour_select;                         // 3D9h
  uint8_t gate_mode1, gate_mode2, palette_mask;  // PCjr and Tandy video gate array
  uint8_t page;                                  // PCjr and Tandy page register 3DFh
  uint8_t mode2;                                 // AT&T and Toshiba second mode register 3DEh
  uint8_t banks;                                 // scan lines interleaved in this many 8 KB banks
  uint16_t bytes_per_line;
  bool plane_pair;     // 640x200 in 4 colours: 2 bytes per 8 pixels, bit 0 then bit 1
  uint16_t page_size;  // bytes per display page (0040:004C)
  uint16_t memory;     // bytes the mode set clears, from the start of the window
};

// The modes the BIOS of a profile's card offers.
std::span<const CrtMode> CrtModes(AdapterKind adapter);
// The mode with BIOS number `number` on a machine with `profile`, or null.
const CrtMode* FindCrtMode(const Profile& profile, uint8_t number);

}  // namespace pc::bios
