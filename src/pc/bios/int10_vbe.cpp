// The VESA BIOS Extension (version 1.2): controller and mode information, mode set, the
// current mode, window control with its far-callable window function, scan line length and
// display start. Every mode has one 64 KB window A at A000h with 64 KB granularity.
#include <algorithm>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

// AL=4Fh says the function is supported; AH is 0 for success and 1 for failure.
constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;
constexpr uint32_t kWindowBytes = 0x10000;

}  // namespace

// Dispatches on AL and leaves the status in AX. Text modes are refused for scan line length and
// display start, which deal in pixels.
void VideoBios::Vbe(Regs& r) {
  Memory& m = machine_.memory();
  switch (r.al()) {
    case 0x00: {  // controller information
      FarPtr buf{r.es, r.di()};
      // The block is cleared first, so fields that are not filled in below read as zero.
      for (uint16_t i = 0; i < 256; ++i) m.Write8(buf + i, 0);
      m.WriteString(buf.Linear(), "VESA", false);
      m.Write16(buf + 4, 0x0102);
      m.WriteFarPtr((buf + 6).Linear(), oem_string_);
      m.Write32(buf + 10, 0);  // 6-bit DAC, VGA compatible
      m.WriteFarPtr((buf + 14).Linear(), vbe_mode_list_);
      // Memory is reported in 64 KB units: 1024 KB gives 16.
      m.Write16(buf + 18, uint16_t(profile_.video_memory_kb / 64));
      r.set_ax(kVbeOk);
      return;
    }
    case 0x01:
      // The lookup has to succeed before VbeModeInformation is called, since that function
      // dereferences the result unchecked.
      if (!FindVbeMode(r.cx() & 0x1FF)) {
        r.set_ax(kVbeFailed);
        return;
      }
      VbeModeInformation(r.cx() & 0x1FF, FarPtr{r.es, r.di()});
      r.set_ax(kVbeOk);
      return;
    case 0x02:
      r.set_ax(SetVbeMode(r.bx()) ? kVbeOk : kVbeFailed);
      return;
    case 0x03:
      r.set_bx(vbe_mode_);
      r.set_ax(kVbeOk);
      return;
    case 0x05:
      WindowFunction(r);
      return;
    case 0x06: {  // scan line length
      // A bpp of 0 marks planar modes below, where eight pixels share a byte in each plane.
      int bpp = mode_.kind == ModeKind::kPlanar ? 0 : mode_.bytes_per_pixel();
      if (mode_.text() || r.bl() > 3) {
        r.set_ax(kVbeFailed);
        return;
      }
      // The CRTC offset register counts 8 bytes per unit in packed modes and 2 in the others.
      uint32_t per_unit = mode_.kind == ModeKind::kPacked ? 8 : 2;  // bytes per offset unit
      if (r.bl() == 0) {
        // The requested pixels are rounded up to whole bytes and then to whole units. 1024 pixels
        // at 16 bits are 2048 bytes, or 256 units: 0 goes in the CRTC register and 1 in
        // offset_high.
        uint32_t bytes = bpp ? uint32_t(r.cx()) * uint32_t(bpp) : (uint32_t(r.cx()) + 7) / 8;
        uint32_t offset = (bytes + per_unit - 1) / per_unit;
        vga_->Out(vga_->crtc_port(), 0x13);
        vga_->Out(uint16_t(vga_->crtc_port() + 1), uint8_t(offset));
        vga_->svga().offset_high = offset >> 8;
      }
      // Computed from the registers rather than the request, so the caller learns the pitch after
      // rounding.
      uint32_t bytes = uint32_t(vga_->Offset()) * per_unit;
      // BL=3 asks for the longest possible line and programs nothing: FFF8h bytes in packed modes,
      // FFFEh in the others.
      if (r.bl() == 3) bytes = 0xFFFF / per_unit * per_unit;
      uint32_t plane_bytes =
          mode_.kind == ModeKind::kPlanar ? vga_->plane_size() : uint32_t(vga_->vram().size());
      r.set_bx(uint16_t(std::min<uint32_t>(bytes, 0xFFFF)));
      r.set_cx(uint16_t(bpp ? bytes / uint32_t(bpp) : bytes * 8));
      // DX is the number of whole lines that fit in memory, and the lower bound of 1 avoids
      // dividing by zero. 1 MB at 2048 bytes per line gives 512.
      r.set_dx(uint16_t(std::min<uint32_t>(plane_bytes / std::max<uint32_t>(bytes, 1), 0xFFFF)));
      r.set_ax(kVbeOk);
      return;
    }
    case 0x07: {  // display start
      uint32_t pitch = uint32_t(vga_->Offset()) * (mode_.kind == ModeKind::kPacked ? 8 : 2);
      int bpp = mode_.kind == ModeKind::kPlanar ? 0 : mode_.bytes_per_pixel();
      // Bit 7 of BL is ignored; subfunctions above 1 fail.
      if (mode_.text() || (r.bl() & 0x7F) > 1) {
        r.set_ax(kVbeFailed);
        return;
      }
      if ((r.bl() & 0x7F) == 1) {
        // The start address counts 4 bytes per unit in packed modes. It is split by the pitch into
        // a line and a remainder, which becomes pixels again, in steps of 8 for planar modes.
        uint32_t start = vga_->StartAddress() * (mode_.kind == ModeKind::kPacked ? 4 : 1);
        r.set_bh(0);
        r.set_dx(uint16_t(pitch ? start / pitch : 0));
        r.set_cx(uint16_t(pitch ? (start % pitch) / uint32_t(bpp ? bpp : 1) * (bpp ? 1 : 8) : 0));
        r.set_ax(kVbeOk);
        return;
      }
      uint32_t byte =
          uint32_t(r.dx()) * pitch + (bpp ? uint32_t(r.cx()) * uint32_t(bpp) : r.cx() / 8u);
      uint32_t start = mode_.kind == ModeKind::kPacked ? byte / 4 : byte;
      uint16_t crtc = vga_->crtc_port();
      vga_->Out(crtc, 0x0C);
      vga_->Out(uint16_t(crtc + 1), uint8_t(start >> 8));
      vga_->Out(crtc, 0x0D);
      vga_->Out(uint16_t(crtc + 1), uint8_t(start));
      // Bits 16 and up do not fit the two CRTC registers and go to the chipset's extension.
      vga_->svga().start_address_high = start >> 16;
      vga_->MarkChanged();
      r.set_ax(kVbeOk);
      return;
    }
    case 0x08:  // DAC width: fixed at 6 bits
      r.set_bh(6);
      r.set_ax(r.bl() == 1 ? kVbeOk : kVbeFailed);
      return;
    default:
      ReportUnsupported(r);
      r.set_ax(kVbeFailed);
      return;
  }
}

// Bit 15 of the number asks to keep the display memory. Numbers below 100h are taken as BIOS
// modes, the rest as VBE modes; false means that no mode was set.
bool VideoBios::SetVbeMode(uint16_t number) {
  bool clear = !(number & 0x8000);
  number &= 0x1FF;
  if (number < 0x100) {
    const ModeInfo* mode = FindBiosMode(uint8_t(number));
    // A mode that has a VBE number must be requested by that number.
    if (!mode || mode->vbe) return false;
    ApplyMode(*mode, clear, uint8_t(number));
    return true;
  }
  const ModeInfo* mode = FindVbeMode(number);
  if (!mode) return false;
  // The data area holds a one-byte mode. Modes without a BIOS number get 20h plus their distance
  // from 100h, so 103h would become 23h.
  uint8_t bda_mode =
      mode->bios != kNoBiosNumber ? uint8_t(mode->bios) : uint8_t(0x20 + (number - 0x100));
  ApplyMode(*mode, clear, bda_mode);
  vbe_mode_ = number;
  return true;
}

// The number must belong to an existing VBE mode. The result describes the mode as listed, not the
// current scan line length.
void VideoBios::VbeModeInformation(uint16_t number, FarPtr buf) const {
  Memory& m = machine_.memory();
  const ModeInfo& mode = *FindVbeMode(number);
  for (uint16_t i = 0; i < 256; ++i) m.Write8(buf + i, 0);
  bool text = mode.text();
  bool direct = mode.bits > 8;
  // Supported, extended information, BIOS output (not in direct colour), colour, graphics.
  uint16_t attributes = uint16_t(0x01 | 0x02 | 0x08 | (direct ? 0 : 0x04) | (text ? 0 : 0x10));
  // Text modes give 0Fh, graphics modes up to 8 bits 1Fh and direct colour modes 1Bh.
  m.Write16(buf + 0x00, attributes);
  m.Write8(buf + 0x02, 0x07);  // window A: present, readable, writable
  m.Write8(buf + 0x03, 0x00);  // no window B
  m.Write16(buf + 0x04, 64);   // granularity, KB
  m.Write16(buf + 0x06, 64);   // window size, KB
  m.Write16(buf + 0x08, mode.segment());
  m.Write16(buf + 0x0A, 0);
  m.WriteFarPtr((buf + 0x0C).Linear(), window_function_);
  m.Write16(buf + 0x10, uint16_t(mode.bytes_per_line()));
  m.Write16(buf + 0x12, mode.width);
  m.Write16(buf + 0x14, mode.height);
  m.Write8(buf + 0x16, 8);
  m.Write8(buf + 0x17, mode.char_height);
  m.Write8(buf + 0x18, mode.kind == ModeKind::kPlanar || text ? 4 : 1);
  m.Write8(buf + 0x19, text ? 4 : mode.bits);
  m.Write8(buf + 0x1A, 1);
  // Memory models: 0 text, 3 planar, 4 packed pixels, 6 direct colour.
  m.Write8(buf + 0x1B, text ? 0 : mode.kind == ModeKind::kPlanar ? 3 : direct ? 6 : 4);
  m.Write8(buf + 0x1C, 0);
  uint64_t page = uint64_t(mode.bytes_per_line()) * (text ? mode.height : mode.height);
  uint64_t memory = mode.kind == ModeKind::kPlanar ? vga_->plane_size() : vga_->vram().size();
  if (text) memory = 0x8000;
  // The field holds the number of pages minus one, and the limit of 256 keeps it within a byte.
  // 307200 bytes per page in 1 MB gives three pages, stored as 2.
  m.Write8(buf + 0x1D, uint8_t(std::clamp<uint64_t>(page ? memory / page : 1, 1, 256) - 1));
  m.Write8(buf + 0x1E, 1);
  if (direct) {
    // Mask sizes and positions of red, green, blue and the reserved bits.
    uint8_t fields[8];
    // Pairs of size and lowest bit: red has 5 bits from bit 10, green 5 from bit 5, blue 5 from
    // bit 0, and bit 15 is reserved.
    if (mode.bits == 15) {
      uint8_t f[8] = {5, 10, 5, 5, 5, 0, 1, 15};
      std::copy(f, f + 8, fields);
    } else if (mode.bits == 16) {
      uint8_t f[8] = {5, 11, 6, 5, 5, 0, 0, 0};
      std::copy(f, f + 8, fields);
    } else {
      uint8_t f[8] = {8, 16, 8, 8, 8, 0, 0, 0};
      std::copy(f, f + 8, fields);
    }
    for (uint16_t i = 0; i < 8; ++i) m.Write8(buf + uint16_t(0x1F + i), fields[i]);
  }
}

// The position counts 64 KB units, and reads and writes move together because there is a single
// window. The range is not checked here; WindowFunction does that first.
void VideoBios::SetWindow(int window, uint32_t position) {
  if (window != 0) return;
  window_position_ = position;
  vga_->svga().read_bank_offset = position * kWindowBytes;
  vga_->svga().write_bank_offset = position * kWindowBytes;
}

// 4F05h and the far-called window function: BH=0 sets, BH=1 reads window BL's position DX.
void VideoBios::WindowFunction(Regs& r) {
  if (r.bl() != 0 || r.bh() > 1) {
    r.set_ax(kVbeFailed);
    return;
  }
  if (r.bh() == 0) {
    // At least one bank is assumed. With 1 MB there are 16, so positions 0-15 are accepted and a
    // higher one fails without moving the window.
    uint32_t banks = std::max<uint32_t>(1, uint32_t(vga_->vram().size()) / kWindowBytes);
    if (r.dx() >= banks) {
      r.set_ax(kVbeFailed);
      return;
    }
    SetWindow(0, r.dx());
  } else {
    r.set_dx(uint16_t(window_position_));
  }
  r.set_ax(kVbeOk);
}

}  // namespace pc::bios
