// The video BIOS on the machines with a 6845-based card: start-up, the mode set through the
// card's registers, the CGA palette (AH=0Bh), the PCjr and Tandy palette and page functions
// (AH=10h, AH=05h with AL=80h-83h) and pixels in the interleaved layouts. The EGA and VGA
// functions (AH=11h, 12h, 1Ah, 1Bh, 4Fh) do not exist here and leave the registers alone.
#include <algorithm>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/bios/int10_crt_modes.h"
#include "pc/machine.h"
#include "pc/video/rom_fonts.h"

namespace pc::bios {
namespace {

// The 8x8 font: its first half where the system BIOS keeps it, the second half where vector
// 1Fh points.
constexpr FarPtr kSystemFont8{0xF000, 0xFA6E};
constexpr FarPtr kSystemFont8Upper{0xF000, 0xD000};

constexpr uint8_t kGatePaletteMask = 0x01, kGateBorder = 0x02, kGateMode2 = 0x03;
constexpr uint8_t kGatePalette = 0x10;
constexpr uint16_t kPcjrPageCopy = 0x8A;  // 0040:008A on the PCjr: the page register's copy

bool HasGateArray(const Profile& p) {
  return p.adapter == AdapterKind::kPcjr || p.adapter == AdapterKind::kTandy;
}

}  // namespace

void VideoBios::InitCrt() {
  Memory& m = machine_.memory();
  std::span<const uint8_t> font = video::RomFont8x8();
  m.WriteBlock(kSystemFont8.Linear(), font.subspan(0, 128 * 8));
  m.WriteBlock(kSystemFont8Upper.Linear(), font.subspan(128 * 8, 128 * 8));
  font8_ = kSystemFont8;
  font8_upper_ = kSystemFont8Upper;
  machine_.SetVector(
      0x10, machine_.AddTrap("int 10h", TrapReturn::kInterrupt, [this](Regs& r) { Int10(r); }));
  machine_.SetVector(0x1F, font8_upper_);
  machine_.SetVector(0x43, font8_);
  // Power-on: the monochrome card in its text mode, then the colour card in 80x25 text; the
  // equipment word says which display is active.
  const Profile& p = profile_;
  bool mono = p.adapter == AdapterKind::kMda || p.adapter == AdapterKind::kHercules ||
              p.adapter == AdapterKind::kInColor;
  if (mono || p.second_mono) SetCrtMode(0x07, true);
  if (!mono) SetCrtMode(0x03, true);
}

bool VideoBios::CrtService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      SetCrtMode(r.al() & 0x7F, !(r.al() & 0x80));
      return true;
    case 0x05:
      if (!(r.al() & 0x80)) return false;
      if (HasGateArray(profile_))
        PcjrPages(r);
      else
        ReportUnsupported(r);
      return true;
    case 0x0B:
      CrtPalette(r);
      return true;
    case 0x10:
      if (HasGateArray(profile_))
        PcjrPalette(r);
      else
        ReportUnsupported(r);
      return true;
    case 0x11:
    case 0x12:
    case 0x1A:
    case 0x1B:
    case 0x4F:
      ReportUnsupported(r);
      return true;
    default:
      return false;
  }
}

void VideoBios::WriteGateArray(uint8_t index, uint8_t value) {
  PortBus& ports = machine_.ports();
  ports.In8(0x3DA);  // back to the index state
  ports.Out8(0x3DA, index);
  ports.Out8(0x3DA, value);
}

void VideoBios::SetCrtMode(uint8_t number, bool clear) {
  const CrtMode* found = FindCrtMode(profile_, number);
  if (!found) {
    Regs r;
    r.set_ax(number);
    ReportUnsupported(r);
    return;
  }
  const CrtMode& m = *found;
  PortBus& ports = machine_.ports();
  bool mono = m.info.mono;
  bool gate = !mono && HasGateArray(profile_);
  uint16_t base = mono ? 0x3B0 : 0x3D0;
  // Video off while the registers change.
  if (profile_.adapter != AdapterKind::kPcjr || mono)
    ports.Out8(uint16_t(base + 8), uint8_t(m.mode_control & ~0x08));
  if (gate) {
    WriteGateArray(0x00, uint8_t(m.gate_mode1 & ~0x08));
    WriteGateArray(kGatePaletteMask, m.palette_mask);
    WriteGateArray(kGateBorder, 0x00);
    WriteGateArray(kGateMode2, m.gate_mode2);
    // Palette: the sixteen colours in order; four-colour modes as CGA palette 1 at high
    // intensity (cyan, magenta, white; red for magenta in black and white), two-colour
    // modes white on black.
    uint8_t colours[16];
    for (uint8_t i = 0; i < 16; ++i) colours[i] = i;
    if (m.palette_mask == 0x03) {
      colours[1] = 0x0B, colours[2] = (m.gate_mode1 & 0x04) ? 0x0C : 0x0D, colours[3] = 0x0F;
    } else if (m.palette_mask == 0x01) {
      colours[1] = 0x0F;
    }
    for (uint8_t i = 0; i < 16; ++i) WriteGateArray(uint8_t(kGatePalette + i), colours[i]);
    ports.Out8(0x3DF, m.page);
    SetBda8(kPcjrPageCopy, m.page);
  }
  if (!mono && (profile_.adapter == AdapterKind::kAtt || profile_.adapter == AdapterKind::kToshiba))
    ports.Out8(0x3DE, m.mode2);
  for (uint8_t i = 0; i < m.crtc.size(); ++i) {
    ports.Out8(uint16_t(base + 4), i);
    ports.Out8(uint16_t(base + 5), m.crtc[i]);
  }
  if (!mono && profile_.adapter != AdapterKind::kPcjr) ports.Out8(0x3D9, m.colour_select);

  mode_ = m.info;
  crt_mode_ = &m;
  if (clear) {
    Memory& memory = machine_.memory();
    uint32_t at = uint32_t(m.info.segment()) * 16;
    for (uint32_t off = 0; off < m.memory; off += 2) {
      memory.Write8(at + off, m.info.text() ? 0x20 : 0x00);
      memory.Write8(at + off + 1, m.info.text() ? 0x07 : 0x00);
    }
  }
  if (profile_.adapter != AdapterKind::kPcjr || mono)
    ports.Out8(uint16_t(base + 8), m.mode_control);
  if (gate) WriteGateArray(0x00, m.gate_mode1);

  // Data area
  SetBda8(bda::kVideoMode, number);
  SetBda16(bda::kVideoColumns, uint16_t(m.info.columns()));
  SetBda16(bda::kVideoPageSize, m.page_size);
  SetBda16(bda::kVideoPageStart, 0);
  for (uint16_t i = 0; i < 8; ++i) SetBda16(uint16_t(bda::kCursorPositions + 2 * i), 0);
  SetBda8(bda::kActivePage, 0);
  SetBda16(bda::kCrtcPort, uint16_t(base + 4));
  SetBda8(bda::kModeControl, m.mode_control);
  SetBda8(bda::kColourSelect, m.colour_select);
  SetBda16(bda::kCursorShape, uint16_t((m.crtc[10] << 8) | m.crtc[11]));
  ProgramCursorPosition();
}

uint32_t VideoBios::CrtPageMemory() const {
  if (mode_.mono) return 0x1000;
  return profile_.adapter == AdapterKind::kAtt || profile_.adapter == AdapterKind::kToshiba
             ? 0x8000
             : 0x4000;
}

// AH=0Bh. BH=0: background (four-colour graphics), foreground (two-colour graphics) or
// border (text), with bit 4 the intensity of colours 1-3; BH=1: palette 0 (green, red,
// brown) or 1 (cyan, magenta, white).
void VideoBios::CrtPalette(Regs& r) {
  if (mode_.mono) return;
  uint8_t select = Bda8(bda::kColourSelect);
  if (r.bh() == 0)
    select = uint8_t((select & 0xE0) | (r.bl() & 0x1F));
  else if (r.bh() == 1)
    select = uint8_t((select & ~0x20) | ((r.bl() & 1) << 5));
  else
    return;
  SetBda8(bda::kColourSelect, select);
  if (profile_.adapter != AdapterKind::kPcjr) {
    machine_.ports().Out8(0x3D9, select);
    return;
  }
  // The PCjr has no colour select register: its palette registers take the colours.
  if (mode_.text()) {
    if (r.bh() == 0) WriteGateArray(kGateBorder, select & 0x0F);
  } else if (mode_.bits == 1) {
    if (r.bh() == 0) WriteGateArray(kGatePalette + 1, select & 0x0F);
  } else if (mode_.bits == 2) {
    if (r.bh() == 0) WriteGateArray(kGatePalette + 0, select & 0x0F);
    uint8_t first = (select & 0x20) ? 3 : 2, bright = (select & 0x10) ? 8 : 0;
    for (uint8_t i = 0; i < 3; ++i)
      WriteGateArray(uint8_t(kGatePalette + 1 + i), uint8_t((first + 2 * i) | bright));
  }
}

// AH=10h on the PCjr and Tandy: AL=00h palette register BL := BH, 01h border := BH, 02h all
// sixteen and the border from ES:DX, 03h BL=1 blinking, BL=0 bright backgrounds.
void VideoBios::PcjrPalette(Regs& r) {
  Memory& m = machine_.memory();
  switch (r.al()) {
    case 0x00:
      if (r.bl() < 16) WriteGateArray(uint8_t(kGatePalette + r.bl()), r.bh() & 0x0F);
      break;
    case 0x01:
      WriteGateArray(kGateBorder, r.bh() & 0x0F);
      break;
    case 0x02:
      for (uint8_t i = 0; i < 16; ++i)
        WriteGateArray(uint8_t(kGatePalette + i),
                       m.Read8(FarPtr{r.es, uint16_t(r.dx() + i)}) & 0x0F);
      WriteGateArray(kGateBorder, m.Read8(FarPtr{r.es, uint16_t(r.dx() + 16)}) & 0x0F);
      break;
    case 0x03: {
      bool blink = r.bl() & 1;
      uint8_t control = uint8_t((Bda8(bda::kModeControl) & ~0x20) | (blink ? 0x20 : 0));
      SetBda8(bda::kModeControl, control);
      if (profile_.adapter == AdapterKind::kPcjr) {
        uint8_t mode2 = crt_mode_ ? crt_mode_->gate_mode2 : 0x02;
        WriteGateArray(kGateMode2, uint8_t((mode2 & ~0x02) | (blink ? 0x02 : 0)));
      } else {
        machine_.ports().Out8(0x3D8, control);
      }
      break;
    }
    default:
      ReportUnsupported(r);
      break;
  }
}

// AH=05h with AL=80h: read the CRT page (BH) and processor page (BL); 81h set the
// processor page from BL, 82h the CRT page from BH, 83h both.
void VideoBios::PcjrPages(Regs& r) {
  uint8_t page = Bda8(kPcjrPageCopy);
  uint8_t crt = page & 7, cpu = (page >> 3) & 7;
  switch (r.al()) {
    case 0x80:
      break;
    case 0x81:
      cpu = r.bl() & 7;
      break;
    case 0x82:
      crt = r.bh() & 7;
      break;
    case 0x83:
      cpu = r.bl() & 7, crt = r.bh() & 7;
      break;
    default:
      ReportUnsupported(r);
      return;
  }
  page = uint8_t((page & 0xC0) | (cpu << 3) | crt);
  machine_.ports().Out8(0x3DF, page);
  SetBda8(kPcjrPageCopy, page);
  r.set_bh(crt);
  r.set_bl(cpu);
}

// --- pixels ---------------------------------------------------------------------------------

uint32_t VideoBios::CrtPixelAddress(int x, int y, int& shift) const {
  const CrtMode& m = *crt_mode_;
  uint32_t off = uint32_t(y % m.banks) * 0x2000 + uint32_t(y / m.banks) * m.bytes_per_line;
  if (m.plane_pair) {
    shift = 7 - (x & 7);
    off += uint32_t(x / 8) * 2;
  } else {
    int bit = x * m.info.bits;
    shift = 8 - m.info.bits - (bit & 7);
    off += uint32_t(bit / 8);
  }
  return uint32_t(m.info.segment()) * 16 + off;
}

void VideoBios::CrtWritePixel(int x, int y, uint8_t colour) {
  if (!crt_mode_) return;
  Memory& memory = machine_.memory();
  bool xor_mode = colour & 0x80;
  int shift;
  uint32_t at = CrtPixelAddress(x, y, shift);
  int bits = crt_mode_->plane_pair ? 1 : crt_mode_->info.bits;
  int planes = crt_mode_->plane_pair ? 2 : 1;
  for (int p = 0; p < planes; ++p) {
    uint8_t value = crt_mode_->plane_pair ? uint8_t((colour >> p) & 1) : colour;
    uint8_t mask = uint8_t(((1 << bits) - 1) << shift);
    uint8_t v = uint8_t((value << shift) & mask);
    uint8_t b = memory.Read8(at + uint32_t(p));
    memory.Write8(at + uint32_t(p), xor_mode ? uint8_t(b ^ v) : uint8_t((b & ~mask) | v));
  }
}

uint8_t VideoBios::CrtReadPixel(int x, int y) const {
  if (!crt_mode_) return 0;
  const Memory& memory = machine_.memory();
  int shift;
  uint32_t at = CrtPixelAddress(x, y, shift);
  if (crt_mode_->plane_pair)
    return uint8_t(((memory.Read8(at) >> shift) & 1) |
                   (((memory.Read8(at + 1) >> shift) & 1) << 1));
  return uint8_t((memory.Read8(at) >> shift) & ((1 << crt_mode_->info.bits) - 1));
}

}  // namespace pc::bios
