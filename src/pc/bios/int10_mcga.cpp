// The MCGA's own part of the video BIOS: programming its CRT controller, mode control and CGA
// registers for a mode, and its display combination code (an MCGA with an analog colour
// display).
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

// 6845 registers 00h-0Bh for 40- and 80-column text and for the graphics modes.
constexpr uint8_t kText40[12] = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06,
                                 0x19, 0x1C, 0x02, 0x0F, 0x0E, 0x0F};
constexpr uint8_t kText80[12] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06,
                                 0x19, 0x1C, 0x02, 0x0F, 0x0E, 0x0F};
constexpr uint8_t kGraphics[12] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06,
                                   0x64, 0x70, 0x02, 0x01, 0x06, 0x07};

constexpr uint8_t kVideoOn = 0x08;

}  // namespace

void VideoBios::ProgramMcga(const ModeInfo& mode) {
  bool text = mode.text();
  uint8_t cga;  // the CGA mode register
  uint8_t control = 0;
  if (text) {
    cga = uint8_t((mode.width == 80 ? 0x01 : 0) | kVideoOn | 0x20 |
                  (mode.bios == 0 || mode.bios == 2 ? 0x04 : 0));
  } else if (mode.bios == 0x13) {
    cga = 0x0A, control = 0x01;
  } else if (mode.bios == 0x11) {
    cga = 0x1E, control = 0x02;
  } else if (mode.kind == ModeKind::kCga2) {
    cga = 0x1E;
  } else {
    cga = uint8_t(0x0A | (mode.bios == 5 ? 0x04 : 0));
  }
  vga_->Out(0x3D8, uint8_t(cga & ~kVideoOn));  // the screen stays dark while it changes
  const uint8_t* crtc = text ? (mode.width == 80 ? kText80 : kText40) : kGraphics;
  for (uint8_t i = 0; i < 12; ++i) {
    vga_->Out(0x3D4, i);
    vga_->Out(0x3D5, crtc[i]);
  }
  for (uint8_t i = 0x0C; i < 0x10; ++i) {
    vga_->Out(0x3D4, i);
    vga_->Out(0x3D5, 0x00);
  }
  vga_->Out(0x3D4, 0x10);
  vga_->Out(0x3D5, control);
  vga_->Out(0x3D4, 0x12);
  vga_->Out(0x3D5, 0x00);  // both attribute halves use font 0
  vga_->Out(0x3D9, mode.kind == ModeKind::kCga2 || mode.bios == 0x11 ? 0x3F : 0x30);
  vga_->Out(0x3D8, cga);
}

void VideoBios::McgaDisplayCombination(Regs& r) {
  if (r.al() > 1) return;
  if (r.al() == 0) {
    r.set_bl(0x0C);  // MCGA with an analog colour display
    r.set_bh(0x00);  // no second display
  }
  r.set_al(0x1A);
}

}  // namespace pc::bios
