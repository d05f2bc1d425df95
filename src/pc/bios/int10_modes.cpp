// The mode tables and the register values derived from each mode's geometry: character clocks
// per line, scan lines, timing, memory layout and the attribute controller's pixel path.
#include "pc/bios/int10_modes.h"

#include <algorithm>
#include <cmath>

namespace pc::bios {
namespace {

using K = ModeKind;

// Each entry gives BIOS number, VBE number, kind, width, height, bits per pixel, character height,
// scan lines, then optionally the monochrome flag and plane enable mask. Text sizes are in
// characters. The 200-line modes list 400 scan lines because each line is shown twice.
constexpr ModeInfo kStandard[] = {
    {0x00, 0, K::kText, 40, 25, 4, 16, 400},
    {0x01, 0, K::kText, 40, 25, 4, 16, 400},
    {0x02, 0, K::kText, 80, 25, 4, 16, 400},
    {0x03, 0, K::kText, 80, 25, 4, 16, 400},
    {0x04, 0, K::kCga4, 320, 200, 2, 8, 400},
    {0x05, 0, K::kCga4, 320, 200, 2, 8, 400},
    {0x06, 0, K::kCga2, 640, 200, 1, 8, 400, false, 0x01},
    {0x07, 0, K::kText, 80, 25, 4, 16, 400, true},
    {0x0D, 0, K::kPlanar, 320, 200, 4, 8, 400},
    {0x0E, 0, K::kPlanar, 640, 200, 4, 8, 400},
    {0x0F, 0, K::kPlanar, 640, 350, 2, 14, 350, false, 0x05},
    {0x10, 0, K::kPlanar, 640, 350, 4, 14, 350},
    {0x11, 0, K::kPlanar, 640, 480, 1, 16, 480, false, 0x01},
    {0x12, 0, K::kPlanar, 640, 480, 4, 16, 480},
    {0x13, 0, K::kVga256, 320, 200, 8, 8, 400},
};

// Entries with no BIOS number are still reachable by one that FindBiosMode derives from the VBE
// number. Rows times character height may fall short of the scan lines, as in 10Ah: 43 * 8 = 344
// of 350.
constexpr ModeInfo kVbe[] = {
    {kNoBiosNumber, 0x100, K::kPacked, 640, 400, 8, 16, 400},
    {kNoBiosNumber, 0x101, K::kPacked, 640, 480, 8, 16, 480},
    {0x6A, 0x102, K::kPlanar, 800, 600, 4, 16, 600},
    {kNoBiosNumber, 0x103, K::kPacked, 800, 600, 8, 16, 600},
    {kNoBiosNumber, 0x104, K::kPlanar, 1024, 768, 4, 16, 768},
    {kNoBiosNumber, 0x105, K::kPacked, 1024, 768, 8, 16, 768},
    {kNoBiosNumber, 0x106, K::kPlanar, 1280, 1024, 4, 16, 1024},
    {kNoBiosNumber, 0x107, K::kPacked, 1280, 1024, 8, 16, 1024},
    {kNoBiosNumber, 0x108, K::kText, 80, 60, 4, 8, 480},
    {kNoBiosNumber, 0x109, K::kText, 132, 25, 4, 16, 400},
    {kNoBiosNumber, 0x10A, K::kText, 132, 43, 4, 8, 350},
    {kNoBiosNumber, 0x10B, K::kText, 132, 50, 4, 8, 400},
    {kNoBiosNumber, 0x10C, K::kText, 132, 60, 4, 8, 480},
    {kNoBiosNumber, 0x10D, K::kPacked, 320, 200, 15, 8, 400},
    {kNoBiosNumber, 0x10E, K::kPacked, 320, 200, 16, 8, 400},
    {kNoBiosNumber, 0x10F, K::kPacked, 320, 200, 24, 8, 400},
    {kNoBiosNumber, 0x110, K::kPacked, 640, 480, 15, 16, 480},
    {kNoBiosNumber, 0x111, K::kPacked, 640, 480, 16, 16, 480},
    {kNoBiosNumber, 0x112, K::kPacked, 640, 480, 24, 16, 480},
    {kNoBiosNumber, 0x113, K::kPacked, 800, 600, 15, 16, 600},
    {kNoBiosNumber, 0x114, K::kPacked, 800, 600, 16, 16, 600},
    {kNoBiosNumber, 0x115, K::kPacked, 800, 600, 24, 16, 600},
    {kNoBiosNumber, 0x116, K::kPacked, 1024, 768, 15, 16, 768},
    {kNoBiosNumber, 0x117, K::kPacked, 1024, 768, 16, 16, 768},
    {kNoBiosNumber, 0x118, K::kPacked, 1024, 768, 24, 16, 768},
    {kNoBiosNumber, 0x119, K::kPacked, 1280, 1024, 15, 16, 1024},
    {kNoBiosNumber, 0x11A, K::kPacked, 1280, 1024, 16, 16, 1024},
    {kNoBiosNumber, 0x11B, K::kPacked, 1280, 1024, 24, 16, 1024},
};

constexpr ModeInfo kEt4000[] = {
    {0x29, 0, K::kPlanar, 800, 600, 4, 16, 600},  {0x2D, 0, K::kPacked, 640, 350, 8, 14, 350},
    {0x2E, 0, K::kPacked, 640, 480, 8, 16, 480},  {0x2F, 0, K::kPacked, 640, 400, 8, 16, 400},
    {0x30, 0, K::kPacked, 800, 600, 8, 16, 600},  {0x37, 0, K::kPlanar, 1024, 768, 4, 16, 768},
    {0x38, 0, K::kPacked, 1024, 768, 8, 16, 768},
};

// Frame timing of a displayed height: total scan lines and refresh rate.
struct VerticalTiming {
  // Counts the blanked lines too, so it exceeds the displayed height: 525 for 480.
  int total;
  int refresh_hz;
};
VerticalTiming TimingFor(int lines) {
  switch (lines) {
    case 480:
      return {525, 60};
    case 600:
      return {628, 60};
    case 768:
      return {806, 60};
    case 1024:
      return {1066, 60};
    default:
      return {449, 70};  // 350 and 400 lines
  }
}

}  // namespace

// Must agree with the address window that ComputeRegisters selects in graphics register 06h.
uint16_t ModeInfo::segment() const {
  if (mono) return 0xB000;
  if (kind == K::kText || kind == K::kCga4 || kind == K::kCga2) return 0xB800;
  return 0xA000;
}

// An explicit pitch overrides the width. Text counts a character and an attribute byte per cell,
// so 80 columns give 160; planar modes count one plane only, so 640 pixels give 80.
uint32_t ModeInfo::bytes_per_line() const {
  if (pitch) return pitch;
  switch (kind) {
    case K::kText:
      return uint32_t(width) * 2;
    case K::kCga4:
      return uint32_t(width) / 4;
    case K::kCga2:
    case K::kPlanar:
      return uint32_t(width) / 8;
    case K::kVga256:
      return width;
    case K::kPacked:
      return uint32_t(width) * uint32_t(bytes_per_pixel());
  }
  return width;
}

uint32_t ModeInfo::colours() const {
  if (kind == K::kText) return 16;
  // The cap at 24 bits keeps the shift in range for deeper pixels; 15 bits give 32768 colours.
  if (bits >= 15) return 1u << std::min<int>(bits, 24);
  return 1u << bits;
}

std::span<const ModeInfo> StandardModes() {
  return kStandard;
}
std::span<const ModeInfo> VbeModes() {
  return kVbe;
}
std::span<const ModeInfo> Et4000Modes() {
  return kEt4000;
}

// Derives the register values from the mode's geometry and touches no hardware; ProgramRegisters
// writes them. Values too wide for the standard registers are split, with the excess in the high
// fields.
RegisterSet ComputeRegisters(const ModeInfo& m) {
  RegisterSet r;
  bool text = m.text();
  bool standard = m.bios <= 0x13;
  // These modes run at half the dot clock, so 320 pixels make 40 character clocks. The 256-colour
  // and packed modes are excluded because their clocks are counted from the pixel size.
  bool half_clock =
      (text && m.width == 40) || (m.width == 320 && m.kind != K::kVga256 && m.kind != K::kPacked);
  // Nine dots make 80 columns 720 dots wide; 132 columns use eight dots, 1056 in all.
  bool nine_dot = text && m.width != 132;
  int dots = nine_dot ? 9 : 8;
  // Character clocks per displayed line.
  int chars = text                   ? m.width
              : m.kind == K::kVga256 ? m.width / 4
              : half_clock           ? m.width / 8
              : m.kind == K::kPacked ? m.width * m.bytes_per_pixel() / 8
                                     : m.width / 8;
  bool doubled = m.lines == 400 && !text && m.height == 200;
  VerticalTiming vt = TimingFor(m.lines);
  int display_lines = m.lines == 350 || m.lines == 400 || m.lines >= 480 ? m.lines : 400;
  // Text ends after its last whole row, so 43 rows of 8 lines display 344 lines.
  if (text) display_lines = std::min<int>(m.lines, m.height * m.char_height);
  // The line total adds the blanked part: 80 clocks become 100, and 100 clocks at 600 lines become
  // 132.
  int total_chars = int(std::lround(chars * (m.lines >= 600 ? 1.32 : 1.25)));

  // Miscellaneous output: I/O and memory enabled, clock, sync polarities for the line count.
  uint8_t polarity = m.lines == 350 ? 0x80 : m.lines == 400 ? 0x40 : m.lines == 480 ? 0xC0 : 0x00;
  // Bit 0 puts the CRT controller at 3D4h instead of 3B4h, and bit 2 picks the faster clock for
  // nine-dot cells. Mode 03h gives 23h + 04h + 40h = 67h.
  r.misc = uint8_t((m.mono ? 0x22 : 0x23) | (nine_dot ? 0x04 : 0x00) | polarity);
  // Only modes numbered above 13h need a clock of their own. Mode 102h takes 132 * 8 * 628 * 60 =
  // 39790080 Hz.
  if (!standard)
    r.dot_clock_hz =
        uint32_t(total_chars) * uint32_t(dots) * uint32_t(vt.total) * uint32_t(vt.refresh_hz);

  // Sequencer
  r.seq[0] = 0x03;
  r.seq[1] = uint8_t((nine_dot ? 0x00 : 0x01) | (half_clock ? 0x08 : 0x00));
  // Text may write planes 0 and 1 only, which keeps processor writes off the font in plane 2.
  r.seq[2] = text || m.kind == K::kCga4 ? 0x03 : m.kind == K::kCga2 ? 0x01 : 0x0F;
  r.seq[3] = 0x00;
  r.seq[4] = text || m.kind == K::kCga4                       ? 0x02
             : (m.kind == K::kVga256 || m.kind == K::kPacked) ? 0x0E
                                                              : 0x06;

  // CRT controller: horizontal timing in character clocks.
  int hsync = chars + (total_chars - chars) / 4;
  // Six bits of this value are kept: five in register 03h and the sixth in bit 7 of register 05h.
  // With 100 clocks it is 98, or 62h, which gives 82h in register 03h.
  int hblank_end = total_chars - 2;
  auto& c = r.crtc;
  c[0x00] = uint8_t(total_chars - 5);
  c[0x01] = uint8_t(chars - 1);
  c[0x02] = uint8_t(chars);
  c[0x03] = uint8_t(0x80 | (hblank_end & 0x1F));
  c[0x04] = uint8_t(hsync);
  c[0x05] = uint8_t(((hblank_end & 0x20) << 2) | ((hsync + 12) & 0x1F));
  // Bits 8 and 9 of the two horizontal values. Mode 11Bh has 480 clocks displayed and 634 in all,
  // so 629 gives 2 and 479 gives 1 shifted to 4, together 6.
  r.horizontal_high =
      uint32_t(((total_chars - 5) >> 8) & 3) | (uint32_t(((chars - 1) >> 8) & 3) << 2);
  // Vertical timing in scan lines.
  int vtotal = vt.total - 2, vde = display_lines - 1;
  // Sync starts a quarter of the way into the undisplayed lines: 480 + 45 / 4 = 491.
  int vrs = display_lines + (vt.total - display_lines) / 4, vbs = display_lines + 7;
  // The line compare lies beyond the last scan line, so the screen does not split; 1024-line modes
  // need the eleventh bit for that.
  int lc = display_lines > 1023 ? 0x7FF : 0x3FF;
  c[0x06] = uint8_t(vtotal);
  // Gathers bits 8 and 9 of the vertical values. In 400-line mode 03h all five have bit 8 set and
  // only the line compare has bit 9, which goes to register 09h instead, so this is 1Fh.
  c[0x07] = uint8_t(((vtotal >> 8) & 1) | (((vde >> 8) & 1) << 1) | (((vrs >> 8) & 1) << 2) |
                    (((vbs >> 8) & 1) << 3) | (((lc >> 8) & 1) << 4) | (((vtotal >> 9) & 1) << 5) |
                    (((vde >> 9) & 1) << 6) | (((vrs >> 9) & 1) << 7));
  r.vertical_high = uint32_t(((vtotal >> 10) & 1) | (((vde >> 10) & 1) << 1) |
                             (((vrs >> 10) & 1) << 2) | (((lc >> 10) & 1) << 3));
  c[0x08] = 0x00;
  int max_scan = text ? m.char_height - 1 : 0;
  // There are two ways to show 200 lines as 400: planar and CGA modes set the doubling bit, while
  // mode 13h uses rows of two scan lines. Mode 0Dh gets C0h here, mode 13h 41h.
  bool double_scan = doubled && m.kind != K::kVga256 && m.kind != K::kPacked;
  if (m.kind == K::kCga4 || m.kind == K::kCga2) max_scan = 1;
  if (m.height == 200 && (m.kind == K::kVga256 || m.kind == K::kPacked)) max_scan = 1;
  c[0x09] = uint8_t((double_scan ? 0x80 : 0) | (((lc >> 9) & 1) << 6) | (((vbs >> 9) & 1) << 5) |
                    max_scan);
  c[0x0A] = text ? uint8_t(m.char_height >= 14 ? m.char_height - 3 : m.char_height - 2) : 0x00;
  c[0x0B] = text ? uint8_t(m.char_height >= 14 ? m.char_height - 2 : m.char_height - 1) : 0x00;
  c[0x10] = uint8_t(vrs);
  // Bit 7 protects registers 00h-07h; the low four bits end the sync two lines after it starts.
  c[0x11] = uint8_t(0x80 | ((vrs + 2) & 0x0F));
  c[0x12] = uint8_t(vde);
  // Offset: memory addresses per line, halved.
  int offset = text                   ? m.width / 2
               : m.kind == K::kCga4   ? 20
               : m.kind == K::kCga2   ? 40
               : m.kind == K::kVga256 ? m.width / 8
               : m.kind == K::kPacked ? int(m.bytes_per_line() / 8)
                                      : int(m.bytes_per_line() / 2);
  // Only the low eight bits fit. Mode 11Bh has 3840 bytes per line, so its offset is 480, stored
  // as E0h with 1 in offset_high.
  c[0x13] = uint8_t(offset);
  r.offset_high = uint32_t(offset >> 8);
  c[0x14] = text ? (m.mono ? uint8_t(m.char_height - 2) : 0x1F)
            : (m.kind == K::kVga256 || m.kind == K::kPacked) ? 0x40
                                                             : 0x00;
  c[0x15] = uint8_t(vbs);
  c[0x16] = uint8_t(vt.total - 8);
  // A clear bit 0 replaces address bit 13 with the row scan bit, so the CGA modes fetch odd lines
  // from the second 8 KB bank.
  c[0x17] = text || m.kind == K::kVga256 || m.kind == K::kPacked ? 0xA3
            : m.kind == K::kCga4                                 ? 0xA2
            : m.kind == K::kCga2                                 ? 0xC2
                                                                 : 0xE3;
  c[0x18] = uint8_t(lc);

  // Graphics controller
  auto& g = r.gc;
  g[5] = text                                             ? 0x10
         : m.kind == K::kCga4                             ? 0x30
         : (m.kind == K::kVga256 || m.kind == K::kPacked) ? 0x40
                                                          : 0x00;
  // Bits 2 and 3 choose the window: 0Ah is B0000h, 0Eh, 0Fh and 0Dh are B8000h, and 05h is A0000h.
  g[6] = text                 ? (m.mono ? 0x0A : 0x0E)
         : m.kind == K::kCga4 ? 0x0F
         : m.kind == K::kCga2 ? 0x0D
                              : 0x05;
  g[7] = text ? 0x00 : 0x0F;
  g[8] = 0xFF;

  // Attribute controller (the palette registers are the mode set's).
  auto& a = r.attr;
  a[0x10] = text ? (m.mono ? 0x0E : 0x0C) : m.kind == K::kVga256 ? 0x41 : 0x01;
  a[0x11] = 0x00;
  a[0x12] = m.plane_enable;
  // In nine-dot modes a panning value of 8 means no shift; in eight-dot modes that value is 0.
  a[0x13] = nine_dot ? 0x08 : 0x00;
  a[0x14] = 0x00;
  return r;
}

}  // namespace pc::bios
