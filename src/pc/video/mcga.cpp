// The MCGA on the VGA core: what the chip has and nothing else. A DAC at 3C6h-3C9h, a CRT
// controller at 3D4h with the 6845's registers 00h-0Fh and its own 10h-12h, the CGA mode and
// colour select registers at 3D8h and 3D9h, and 64 KB of linear memory: all of it at A000h,
// its upper 32 KB also at B800h for the CGA-compatible modes. There are no sequencer, graphics
// controller or attribute controller registers (their ports read FFh and ignore writes) and no
// planes or latches.
#include "pc/video/vga.h"

namespace pc::video {
namespace {

constexpr uint8_t kLastCrtcRegister = 0x12;

}  // namespace

bool Vga::McgaDecode(uint32_t linear, uint32_t& offset) const {
  if (linear >= 0xA0000 && linear < 0xB0000) {
    offset = linear - 0xA0000;
    return true;
  }
  if (linear >= 0xB8000 && linear < 0xC0000) {
    offset = kMcgaCgaBase + (linear - 0xB8000);
    return true;
  }
  return false;
}

uint8_t Vga::McgaIn(uint16_t port) {
  switch (port) {
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return dac_.In(port);
    case 0x3D4:
      return crtc_.index;
    case 0x3D5:
      switch (crtc_.index) {
        case 0x10:
          return mcga_.mode_control;
        case 0x11:
          return mcga_.interrupt_control;
        case 0x12:
          return mcga_.cg_control;
        default:
          return crtc_.index < 0x10 ? crtc_.reg[crtc_.index] : 0xFF;
      }
    case 0x3D8:
      return mcga_.cga_mode;
    case 0x3D9:
      return mcga_.colour_select;
    default:
      return 0xFF;
  }
}

void Vga::McgaOut(uint16_t port, uint8_t value) {
  auto set = [&](uint8_t& reg) {
    if (reg != value) reg = value, ++serial_;
  };
  switch (port) {
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      dac_.Out(port, value);
      return;
    case 0x3D4:
      crtc_.index = value;
      return;
    case 0x3D5:
      if (crtc_.index > kLastCrtcRegister) return;
      if (crtc_.index == 0x10)
        set(mcga_.mode_control);
      else if (crtc_.index == 0x11)
        set(mcga_.interrupt_control);
      else if (crtc_.index == 0x12)
        set(mcga_.cg_control);
      else
        set(crtc_.reg[crtc_.index]);
      return;
    case 0x3D8:
      set(mcga_.cga_mode);
      return;
    case 0x3D9:
      set(mcga_.colour_select);
      return;
    default:
      return;
  }
}

}  // namespace pc::video
