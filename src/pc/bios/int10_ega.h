// The EGA BIOS's mode data (int10_ega_modes.cpp): the modes each display allows, their
// geometry and register values on the EGA, and the palette registers each starts with.
#pragma once

#include <cstdint>

#include "pc/bios/int10_modes.h"
#include "pc/profile.h"

namespace pc::bios {

// Whether BIOS mode `number` can be set on an EGA driving `monitor`.
bool EgaModeAllowed(uint8_t number, Monitor monitor);
// The standard mode as the EGA shows it on `monitor`: 350-line text (200 lines on the colour
// display), monochrome addressing on the monochrome display, four colours in 640x350 with
// 64 KB.
ModeInfo EgaGeometry(const ModeInfo& standard, Monitor monitor, uint32_t memory_kb);
// Whether the mode chains the planes in pairs (640x350 with 64 KB).
bool EgaPlanePairs(const ModeInfo& mode, uint32_t memory_kb);
RegisterSet EgaRegisters(const ModeInfo& mode, uint32_t memory_kb);
void EgaModePalette(const ModeInfo& mode, uint32_t memory_kb, uint8_t regs[16]);
// A CGA colour number as a palette register value: 64-colour form for the 350-line modes,
// line 4 as the intensity in the 200-line ones.
uint8_t EgaIrgbRegister(uint8_t irgb, bool lines_350);

}  // namespace pc::bios
