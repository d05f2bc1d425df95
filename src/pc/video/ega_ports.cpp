// The EGA personality of the VGA core: the same sequencer, graphics controller, CRT controller
// and attribute controller, with the bits the EGA has and almost nothing to read back. Reads of
// its write-only registers return what the EGA's bus returns, FFh; it has no DAC, no VGA
// enable register and no readable miscellaneous output. Colours leave it as six lines that the
// attached display interprets.
#include "pc/video/frame.h"
#include "pc/video/vga.h"

namespace pc::video {
namespace {

// The bits each register has on the EGA; the rest are dropped on write.
constexpr uint8_t kSequencerBits[Sequencer::kCount] = {0x03, 0x0F, 0x0F, 0x0F, 0x07};
constexpr uint8_t kGraphicsBits[GraphicsController::kCount] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                               0x3F, 0x0F, 0x0F, 0xFF};
// The CRT controller: no ninth or tenth bits for 350 lines of 480 (overflow bits 5-7 and the
// high bits of register 09h), no write protection (11h bit 7), no double word mode (14h).
// Overflow bit 5 is the EGA's cursor location bit 8, which this display does not use.
constexpr uint8_t kCrtcBits[Crtc::kCount] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x1F, 0x1F,
                                             0x1F, 0x1F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F,
                                             0xFF, 0xFF, 0x1F, 0xFF, 0x1F, 0xFF, 0xFF};
// Attribute controller 10h-13h: mode control without the VGA's bits 4-7, overscan, colour
// plane enable with the status multiplexer, pel panning. There is no register 14h.
constexpr uint8_t kAttributeBits[4] = {0x0F, 0x3F, 0x3F, 0x0F};

// The CGA colours, as 8-bit levels: brown instead of dark yellow, as the colour display makes it.
constexpr uint32_t IrgbColour(int irgb) {
  int i = (irgb & 8) ? 0x55 : 0;
  int r = (irgb & 4) ? 0xAA : 0, g = (irgb & 2) ? 0xAA : 0, b = (irgb & 1) ? 0xAA : 0;
  if (irgb == 6) g = 0x55;
  return PackRgba(uint8_t(r + i), uint8_t(g + i), uint8_t(b + i));
}

// Primary lines at two thirds, secondary lines at one third.
constexpr uint32_t RgbRgbColour(int v) {
  auto level = [&](int primary, int secondary) {
    return uint8_t(((v >> primary) & 1) * 0xAA + ((v >> secondary) & 1) * 0x55);
  };
  return PackRgba(level(2, 5), level(1, 4), level(0, 3));
}

}  // namespace

uint32_t Vga::EgaOutputColour(uint8_t lines) const {
  switch (monitor_) {
    case Monitor::kMono: {
      // Line 3 is the video signal, line 4 the intensity; intensity without video is black.
      if (!(lines & 0x08)) return PackRgba(0, 0, 0);
      return lines & 0x10 ? PackRgba(0xFF, 0xFF, 0xFF) : PackRgba(0xAA, 0xAA, 0xAA);
    }
    case Monitor::kColour:
      return IrgbColour((lines & 7) | ((lines & 0x10) >> 1));
    default:
      // The enhanced display shows 64 colours when the vertical sync is negative (the 350-line
      // modes); with a positive sync it behaves as the colour display, line 4 the intensity.
      if (misc_ & 0x80) return RgbRgbColour(lines);
      return IrgbColour((lines & 7) | ((lines & 0x10) >> 1));
  }
}

// Input status 0: bit 4 senses the configuration switch that the clock select bits of the
// miscellaneous output address; the feature inputs and the retrace interrupt read clear.
uint8_t Vga::InputStatus0() const {
  int sw = (misc_ >> 2) & 3;
  return uint8_t(((switches_ >> sw) & 1) << 4);
}

uint8_t Vga::EgaIn(uint16_t port) {
  bool colour = colour_io();
  switch (port) {
    case 0x3C2:
      return InputStatus0();
    case 0x3B5:
    case 0x3D5:
      if ((port == 0x3D5) != colour) return 0xFF;
      // Start address and cursor location read back; 10h and 11h are the light pen latch.
      if (crtc_.index >= 0x0C && crtc_.index <= 0x0F) return crtc_.reg[crtc_.index];
      if (crtc_.index == 0x10 || crtc_.index == 0x11) return 0x00;
      return 0xFF;
    default:
      return 0xFF;
  }
}

void Vga::EgaOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (attr_.expect_data) {
        int i = attr_.index & 0x1F;
        if (i >= 0x14) {
          attr_.expect_data = false;
          return;
        }
        if (i >= 0x10) value &= kAttributeBits[i - 0x10];
      }
      break;
    case 0x3C3:
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
    case 0x3CA:  // graphics position registers: the EGA's two-chip wiring, fixed here
    case 0x3CC:
      return;
    case 0x3C5:
      if (seq_.index >= Sequencer::kCount) return;
      value &= kSequencerBits[seq_.index];
      break;
    case 0x3CF:
      if (gc_.index >= GraphicsController::kCount) return;
      value &= kGraphicsBits[gc_.index];
      break;
    case 0x3B5:
    case 0x3D5:
      if (crtc_.index >= Crtc::kCount) return;
      value &= kCrtcBits[crtc_.index];
      break;
    default:
      break;
  }
  VgaOut(port, value);
}

}  // namespace pc::video
