// The bank-switch routines of the super-VGA chipsets: each maps bank b (in units of the
// chipset's granularity) into the processor's 64 KB window by writing its registers.
#pragma once

#include <cstdint>

#include "video/display_records.h"

namespace kesto {

class VideoHardware;

// Writes the registers that select bank `bank` on the chipset of `routine`. The VBE routine
// calls the window function of `svga` for windows A and B (nothing before a VBE mode set).
void SwitchBank(VideoHardware& hw, const SvgaRecord& svga, BankRoutine routine, uint16_t bank);

}  // namespace kesto
