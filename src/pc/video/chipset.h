// Super-VGA chipset personalities. A personality adds the registers of one chipset to the VGA
// core (extended CRTC and sequencer indexes, its own ports) and drives the extension state
// the core reads: bank offsets, high bits of the start address and offset, direct colour.
// The plain VGA has no personality; the VBE-only adapter of the default machine has one
// without visible registers, driven by its VBE BIOS.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/profile.h"

namespace pc {
class PortBus;
}

namespace pc::video {

class Vga;

// What the chipset adds on top of the standard registers; zero for a plain VGA mode.
struct SvgaState {
  uint32_t read_bank_offset = 0;    // added to CPU addresses in the graphics window (reads)
  uint32_t write_bank_offset = 0;   // ... and writes
  uint32_t start_address_high = 0;  // start address bits 16 and up
  uint32_t offset_high = 0;         // offset register bits 8 and up
  uint32_t horizontal_high = 0;     // horizontal total bits 8-9 (bits 0-1), display end
                                    // bits 8-9 (bits 2-3)
  uint32_t vertical_high = 0;       // bit 10 of vertical total, display end, retrace start,
                                    // line compare (bits 0, 1, 2, 3)
  uint32_t dot_clock_hz = 0;        // 0: the clock the miscellaneous output register selects
  uint32_t start_address_add = 0;   // added to the start address (a display page of the card)
  bool bank_all_maps = false;       // the bank offsets also move the B0000h and B8000h windows
  bool odd_bytes_missing = false;   // odd window bytes have no memory behind them (read FFh)

  int horizontal_total_high() const { return int(horizontal_high & 3) << 8; }
  int display_end_high() const { return int((horizontal_high >> 2) & 3) << 8; }
  int vertical_total_high() const { return (vertical_high & 1) << 10; }
  int vertical_display_high() const { return (vertical_high & 2) << 9; }
  int vertical_retrace_high() const { return (vertical_high & 4) << 8; }
  int line_compare_high() const { return (vertical_high & 8) << 7; }
};

class ChipsetPersonality {
 public:
  virtual ~ChipsetPersonality() = default;
  // Extended indexed registers; false when the index is not the chipset's.
  virtual bool ReadCrtc(uint8_t, uint8_t&) { return false; }
  virtual bool WriteCrtc(uint8_t, uint8_t) { return false; }
  virtual bool ReadSequencer(uint8_t, uint8_t&) { return false; }
  virtual bool WriteSequencer(uint8_t, uint8_t) { return false; }
  virtual bool ReadGraphics(uint8_t, uint8_t&) { return false; }
  virtual bool WriteGraphics(uint8_t, uint8_t) { return false; }
  virtual bool ReadAttribute(uint8_t, uint8_t&) { return false; }
  virtual bool WriteAttribute(uint8_t, uint8_t) { return false; }
  // After every write of the miscellaneous output register (some cards take bank bits there).
  virtual void MiscOutputWritten(uint8_t) {}
  // Input status 1 as this chipset reports it.
  virtual uint8_t InputStatus1(uint8_t standard) const { return standard; }
  // Back to standard VGA behaviour (the BIOS calls it at every mode set).
  virtual void Reset() {}
};

// The personality of the profile's chipset, attached to `vga` (none for a plain VGA).
std::unique_ptr<ChipsetPersonality> MakeChipset(const Profile& profile, Vga& vga, PortBus& ports);

}  // namespace pc::video
