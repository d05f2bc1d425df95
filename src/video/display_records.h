// What the display detection finds: the adapter record and the super-VGA record that the mode
// rules, the set routines, the bank switching, the palette and the page code read.
#pragma once

#include <cstdint>
#include <string>

#include "pc/far_ptr.h"

namespace kesto {

struct AdapterRecord {
  bool has_color = false;  // colour CRTC at 3D4h with memory at B800h
  bool has_mono = false;   // monochrome CRTC at 3B4h with memory at B000h
  bool ega_color = false;  // EGA-class adapter with a colour display (also VGA)
  bool ega_64k = false;    // the EGA has only 64 KB
  bool pcjr = false;
  bool ega_mono = false;      // EGA with a monochrome display
  bool ega_enhanced = false;  // EGA with an enhanced colour display, or a VGA with mode 10h
  bool hercules = false;
  bool incolor = false;
  bool tandy = false;
  bool toshiba = false;
  bool analog = false;    // VGA or MCGA with an analog display (mode 13h)
  bool ps2_bios = false;  // PS/2 display BIOS
  bool no_snow = false;   // text-mode drawing need not wait for the retrace
  bool mono_active = false;
  uint16_t status_port = 0x3DA;
  uint8_t retrace_mask = 0x08;
};

// The chipset's bank-switch routine, chosen at detection.
enum class BankRoutine : uint8_t {
  kNone,
  kEt3000,
  kEt4000,
  kTrident,
  kVideo7,
  kParadise,
  kCirrus,
  kChips,
  kAti,
  kEverex,
  kAheadA,
  kAheadB,
  kOak,
  kGenoa,
  kNcr,
  kCompaq,
  kVbe,
};

struct SvgaRecord {
  uint32_t memory_kb = 256;
  uint32_t granularity_kb = 64;
  bool vbe = false, ati = false, everex = false, compaq = false, ncr = false, trident = false,
       trident_8900 = false, video7 = false, genoa = false, cirrus_old = false, paradise = false,
       chips = false, tseng = false, et4000 = false, ahead_a = false, ahead_b = false,
       cirrus = false, oak = false;
  uint8_t hicolor_dac = 0;
  BankRoutine bank_routine = BankRoutine::kNone;
  // The VBE window function; null until a VBE mode is set (the routine then does nothing).
  pc::FarPtr window_function{};
  uint16_t ati_port = 0x1CE;  // the ATI extended register port from the video ROM

  // Any chipset the mode rules count as super-VGA.
  bool svga() const {
    return everex || tseng || trident || trident_8900 || ati || ahead_a || ahead_b || oak ||
           video7 || chips || et4000 || genoa || ncr || vbe || cirrus;
  }
};

// One line each, flags by name, for the video debug channel.
std::string DescribeAdapter(const AdapterRecord& a);
std::string DescribeSvga(const SvgaRecord& s);
const char* BankRoutineName(BankRoutine routine);

}  // namespace kesto
