// The EGA BIOS's modes: which modes each display allows, their geometry on that display, the
// register values (the EGA's two crystals, 200 lines at 15.7 kHz, 350 at 21.8 kHz, 18.4 kHz
// for the monochrome display) and the palette registers each mode starts with. With 64 KB the
// 640x350 modes chain the planes in pairs.
#include "pc/bios/int10_ega.h"

#include <algorithm>
#include <cstring>

namespace pc::bios {
namespace {

using K = ModeKind;

constexpr uint8_t kPalette350[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// 200-line modes: the display reads line 4 as the intensity.
constexpr uint8_t kPalette200[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr uint8_t kPaletteCga4[16] = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
// Monochrome: line 3 the video, line 4 the intensity.
constexpr uint8_t kPaletteMonoText[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                          0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
constexpr uint8_t kPaletteMonoGraphics[16] = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                                              0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
// 640x350 with 64 KB: pixel values 0, 1, 4 and 5 (planes 0/1 and 2/3 as bits 0 and 2).
constexpr uint8_t kPalettePairs[16] = {0x00, 0x01, 0x00, 0x00, 0x04, 0x07, 0x00, 0x00,
                                       0x00, 0x01, 0x00, 0x00, 0x04, 0x07, 0x00, 0x00};

}  // namespace

bool EgaModeAllowed(uint8_t number, Monitor monitor) {
  if (monitor == Monitor::kMono) return number == 0x07 || number == 0x0F;
  switch (number) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x0D:
    case 0x0E:
      return true;
    case 0x10:
      return monitor == Monitor::kEnhancedColour;
    default:
      return false;
  }
}

ModeInfo EgaGeometry(const ModeInfo& standard, Monitor monitor, uint32_t memory_kb) {
  ModeInfo m = standard;
  bool mono = monitor == Monitor::kMono;
  m.mono = mono;
  if (m.text()) {
    bool tall = monitor != Monitor::kColour;
    m.char_height = tall ? 14 : 8;
    m.lines = tall ? 350 : 200;
  } else {
    m.lines = m.height;
  }
  if (m.bios == 0x0F || m.bios == 0x10) {
    m.bits = memory_kb <= 64 ? 2 : m.bios == 0x0F ? 2 : 4;
    m.plane_enable = m.bits == 2 ? 0x05 : 0x0F;
  }
  return m;
}

bool EgaPlanePairs(const ModeInfo& m, uint32_t memory_kb) {
  return memory_kb <= 64 && m.kind == K::kPlanar && m.lines == 350;
}

RegisterSet EgaRegisters(const ModeInfo& m, uint32_t memory_kb) {
  RegisterSet r;
  const bool text = m.text(), mono = m.mono, tall = m.lines == 350;
  const bool small = memory_kb <= 64, pairs = EgaPlanePairs(m, memory_kb);
  const bool half_clock = (text && m.width == 40) || (!text && m.width == 320);
  const bool nine_dot = text && mono;
  // Character clocks per line: 912 dots at 14.318 MHz for 200 lines, 744 at 16.257 MHz for
  // 350 colour lines, 882 (98 nine-dot characters) for the monochrome display.
  int chars = text ? m.width : m.width / 8;
  int total = mono ? 98 : tall ? (half_clock ? 47 : 93) : (half_clock ? 57 : 114);
  int vtotal = mono ? 370 : tall ? 364 : 262;
  int display = tall ? 350 : 200;
  int vrs = tall ? display + 2 : 225, vbs = display + 5, vbe = vtotal - 2;

  // Miscellaneous output: the 16 MHz clock and a negative vertical sync for 350 lines.
  r.misc = uint8_t((mono ? 0x22 : 0x23) | (tall ? 0x84 : 0x00));

  r.seq[0] = 0x03;
  r.seq[1] = uint8_t((nine_dot ? 0x00 : 0x01) | (half_clock ? 0x08 : 0x00));
  r.seq[2] = text || m.kind == K::kCga4 ? 0x03 : m.kind == K::kCga2 ? 0x01 : 0x0F;
  r.seq[3] = 0x00;
  uint8_t extended = small ? 0x00 : 0x02;  // memory beyond 64 KB
  r.seq[4] = text                 ? uint8_t(0x01 | extended)
             : m.kind == K::kCga4 ? extended
             : pairs              ? 0x00
             : m.kind == K::kCga2 ? uint8_t(0x04 | extended)
                                  : uint8_t(0x04 | extended);

  auto& c = r.crtc;
  int hsync = chars + (total - chars) / 4;
  c[0x00] = uint8_t(total - 2);
  c[0x01] = uint8_t(chars - 1);
  c[0x02] = uint8_t(chars);
  c[0x03] = uint8_t((total - 2) & 0x1F);
  c[0x04] = uint8_t(hsync);
  c[0x05] = uint8_t((hsync + 8) & 0x1F);
  int vt = vtotal - 1, vde = display - 1, lc = 0x1FF;
  c[0x06] = uint8_t(vt);
  c[0x07] = uint8_t(((vt >> 8) & 1) | (((vde >> 8) & 1) << 1) | (((vrs >> 8) & 1) << 2) |
                    (((vbs >> 8) & 1) << 3) | (((lc >> 8) & 1) << 4));
  c[0x08] = 0x00;
  int max_scan = text ? m.char_height - 1 : (m.kind == K::kCga4 || m.kind == K::kCga2) ? 1 : 0;
  c[0x09] = uint8_t(max_scan);
  c[0x0A] = text ? uint8_t(m.char_height >= 14 ? m.char_height - 3 : m.char_height - 2) : 0x00;
  c[0x0B] = text ? uint8_t(m.char_height >= 14 ? m.char_height - 2 : m.char_height - 1) : 0x00;
  c[0x10] = uint8_t(vrs);
  c[0x11] = uint8_t(0x20 | ((vrs + 2) & 0x0F));
  c[0x12] = uint8_t(vde);
  int offset = text                 ? m.width / 2
               : m.kind == K::kCga4 ? 20
               : m.kind == K::kCga2 ? 40
               : pairs              ? int(m.width / 8 / 4)
                                    : int(m.width / 8 / 2);
  c[0x13] = uint8_t(offset);
  c[0x14] = text && mono ? uint8_t(m.char_height - 1) : 0x00;
  c[0x15] = uint8_t(vbs);
  c[0x16] = uint8_t(vbe & 0x1F);
  // Mode control: word addressing with bit 13 (64 KB) or bit 15 in address bit 0, the CGA
  // interleave for modes 4-6, byte addressing for the planar modes; the 64 KB plane pairs
  // count words every two character clocks.
  c[0x17] = text                 ? (small ? 0x83 : 0xA3)
            : m.kind == K::kCga4 ? 0xA2
            : m.kind == K::kCga2 ? 0xC2
            : pairs              ? 0x8B
                                 : 0xE3;
  c[0x18] = uint8_t(lc);

  auto& g = r.gc;
  g[5] = text || pairs ? 0x10 : m.kind == K::kCga4 ? 0x30 : 0x00;
  g[6] = text                 ? (mono ? 0x0A : 0x0E)
         : m.kind == K::kCga4 ? 0x0F
         : m.kind == K::kCga2 ? 0x0D
         : pairs              ? 0x07
                              : 0x05;
  g[7] = text ? 0x00 : 0x0F;
  g[8] = 0xFF;

  auto& a = r.attr;
  a[0x10] = text ? (mono ? 0x0E : 0x08) : mono ? 0x0B : 0x01;
  a[0x11] = 0x00;
  a[0x12] = m.kind == K::kCga4 ? 0x03 : m.plane_enable;
  a[0x13] = nine_dot ? 0x08 : 0x00;
  return r;
}

void EgaModePalette(const ModeInfo& m, uint32_t memory_kb, uint8_t regs[16]) {
  const uint8_t* p = kPalette200;
  if (m.mono)
    p = m.text() ? kPaletteMonoText : kPaletteMonoGraphics;
  else if (EgaPlanePairs(m, memory_kb))
    p = kPalettePairs;
  else if (m.kind == K::kCga4)
    p = kPaletteCga4;
  else if (m.lines == 350)
    p = kPalette350;
  std::memcpy(regs, p, 16);
  if (m.kind == K::kCga2 && !m.mono) std::fill(regs + 1, regs + 16, uint8_t(0x17));
}

uint8_t EgaIrgbRegister(uint8_t irgb, bool lines_350) {
  irgb &= 0x0F;
  if (lines_350) return irgb == 6 ? 0x14 : irgb < 8 ? irgb : uint8_t(0x38 | (irgb & 7));
  return uint8_t((irgb & 7) | ((irgb & 8) << 1));
}

}  // namespace pc::bios
