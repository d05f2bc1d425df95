// Tseng Labs ET4000 personality: the key (3BFh := 03h, then 3D8h := A0h) that unlocks the
// extended registers, the segment select port 3CDh (write bank in bits 0-3, read bank in
// bits 4-7, 64 KB each), CRTC 33h (start address bits 16-17), 35h (vertical bits 10),
// 37h (memory configuration), 3Fh (bit 0 horizontal total bit 8, bit 1 display end bit 8,
// bit 7 offset bit 8), and input status 1
// with bit 7 the inverse of the vertical retrace bit.
#pragma once

#include <array>

#include "pc/port_bus.h"
#include "pc/video/chipset.h"

namespace pc::video {

class Et4000 : public ChipsetPersonality, public PortDevice {
 public:
  Et4000(Vga& vga, PortBus& ports, uint32_t memory_kb);

  bool ReadCrtc(uint8_t index, uint8_t& value) override;
  bool WriteCrtc(uint8_t index, uint8_t value) override;
  bool ReadSequencer(uint8_t index, uint8_t& value) override;
  bool WriteSequencer(uint8_t index, uint8_t value) override;
  uint8_t InputStatus1(uint8_t standard) const override;
  void Reset() override;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  bool unlocked() const { return key_; }

 private:
  void Apply();

  Vga& vga_;
  uint8_t memory_config_;
  std::array<uint8_t, 16> crtc_{};  // CRTC 30h-3Fh
  std::array<uint8_t, 2> seq_{};    // sequencer 06h, 07h
  uint8_t segment_ = 0;
  uint8_t hercules_compat_ = 0;
  uint8_t mode_control_ = 0;
  bool key_ = false;
};

}  // namespace pc::video
