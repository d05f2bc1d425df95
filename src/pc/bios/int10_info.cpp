// Fonts (AH=11h), alternate select (AH=12h), display combination (AH=1Ah) and state
// information (AH=1Bh).
#include <algorithm>
#include <vector>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/rom_fonts.h"
#include "pc/video/vga.h"

namespace pc::bios {

// Text rows for a new character height: the CRT controller shows as many whole rows as fit
// in the scan lines of the mode.
void VideoBios::SetTextRows(int char_height) {
  // The height less one must fit the low five bits of CRT register 09h, so 32 is the largest
  // usable value, and zero would divide below.
  if (!mode_.text() || char_height <= 0 || char_height > 32) return;
  video::Crtc& c = vga_->crtc();
  int lines = mode_.lines;
  // A partial row is dropped and the display ends at the last whole one: 400 lines give 25 rows at
  // height 16 (end 399) but 28 rows at height 14 (end 391).
  int rows = lines / char_height;
  int vde = rows * char_height - 1;
  uint16_t port = vga_->crtc_port();
  auto write = [&](uint8_t index, uint8_t value) {
    vga_->Out(port, index);
    vga_->Out(uint16_t(port + 1), value);
  };
  // Bit 7 of register 11h write-protects registers 00h-07h, so it is cleared before the overflow
  // register 07h changes and set again afterwards.
  write(0x11, uint8_t(c.reg[0x11] & 0x7F));
  write(0x09, uint8_t((c.reg[0x09] & 0xE0) | (char_height - 1)));
  write(0x12, uint8_t(vde));
  // Bits 8 and 9 of the display end sit in bits 1 and 6 here: 399 is 18Fh, which sets bit 1 and
  // clears bit 6. The remaining bits belong to other timings and are kept.
  write(0x07, uint8_t((c.reg[0x07] & ~0x42) | ((vde >> 7) & 0x02) | ((vde >> 3) & 0x40)));
  write(0x11, uint8_t(c.reg[0x11] | 0x80));
  if (mode_.mono) write(0x14, uint8_t(char_height - 1));
  mode_.char_height = uint8_t(char_height);
  mode_.height = uint16_t(rows);
  SetBda8(bda::kVideoRows, uint8_t(rows - 1));
  SetBda16(bda::kCharHeight, uint16_t(char_height));
  // Rounded up to a multiple of 256 bytes: 80 columns by 25 rows take 4000 bytes and give a page
  // of 4096.
  SetBda16(bda::kVideoPageSize, uint16_t((mode_.columns() * uint32_t(rows) * 2 + 255) / 256 * 256));
  // Comes last because it scales the cursor by the character height just stored in the data area.
  ProgramCursorShape();
}

void VideoBios::Fonts(Regs& r) {
  Memory& m = machine_.memory();
  uint8_t sub = r.al();
  auto rom = [&](int height) {
    return height == 8    ? video::RomFont8x8()
           : height == 14 ? video::RomFont8x14()
                          : video::RomFont8x16();
  };
  switch (sub) {
    case 0x00:
    case 0x10: {  // user font from ES:BP: CX characters from DX, BH bytes each, into block BL
      int height = r.bh() ? r.bh() : 16;
      std::vector<uint8_t> glyphs(size_t(r.cx()) * size_t(height));
      // The offset is cut to 16 bits, so a font running past the end of the segment wraps to its
      // start.
      for (size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = m.Read8(FarPtr{r.es, uint16_t(r.bp() + i)});
      LoadFont(glyphs, height, r.bl() & 7, r.dx() & 0xFF, r.cx());
      if (sub == 0x10) SetTextRows(height);
      break;
    }
    case 0x01:
    case 0x02:
    case 0x04:
    case 0x11:
    case 0x12:
    case 0x14: {
      // The low digit picks the ROM font and bit 4 asks for new rows as well: 02h only loads the
      // 8x8 font, while 12h also turns 400-line text into 50 rows.
      int height = (sub & 0x0F) == 1 ? 14 : (sub & 0x0F) == 2 ? 8 : 16;
      LoadFont(rom(height), height, r.bl() & 7, 0, 256);
      if (sub & 0x10) SetTextRows(height);
      break;
    }
    case 0x03:
      vga_->Out(0x3C4, 0x03);
      vga_->Out(0x3C5, r.bl());
      break;
    case 0x20:
      machine_.SetVector(0x1F, FarPtr{r.es, r.bp()});
      break;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24: {
      FarPtr font = sub == 0x21   ? FarPtr{r.es, r.bp()}
                    : sub == 0x22 ? font14_
                    : sub == 0x23 ? font8_
                                  : font16_;
      int height = sub == 0x21 ? r.cx() : sub == 0x22 ? 14 : sub == 0x23 ? 8 : 16;
      machine_.SetVector(0x43, font);
      // With a height of zero the vector has already changed, but the row and height fields keep
      // their values.
      if (height <= 0) break;
      int rows = r.bl() == 0 ? r.dl() + 1 : r.bl() == 1 ? 14 : r.bl() == 2 ? 25 : 43;
      SetBda8(bda::kVideoRows, uint8_t(rows - 1));
      SetBda16(bda::kCharHeight, uint16_t(height));
      break;
    }
    case 0x30: {
      FarPtr p;
      switch (r.bh()) {
        case 0:
          p = machine_.GetVector(0x1F);
          break;
        case 1:
          p = machine_.GetVector(0x43);
          break;
        case 2:
          p = font14_;
          break;
        case 3:
          p = font8_;
          break;
        case 4:
          p = font8_upper_;
          break;
        case 6:
          p = font16_;
          break;
        default:
          p = FarPtr{rom_segment_, 0x0004};
          break;  // 9-dot variants: an empty list
      }
      r.es = p.seg;
      r.set_bp(p.off);
      // These describe the mode in force, not the font chosen by BH: asking for the 8x8 font in
      // 25-row, 16-line text still returns 16 and 24.
      r.set_cx(Bda16(bda::kCharHeight));
      r.set_dl(Bda8(bda::kVideoRows));
      break;
    }
    default:
      ReportUnsupported(r);
      break;
  }
}

// AL becomes 12h only on the paths that reach the end. BL=10h answers in BX and CX and leaves AL
// alone; a refused call leaves AL as it came.
void VideoBios::AlternateSelect(Regs& r) {
  uint8_t flags = Bda8(bda::kVgaFlags);
  switch (r.bl()) {
    case 0x10:  // configuration: colour, 256 KB, no feature bits, switch setting
      r.set_bh(vga_->colour_io() ? 0 : 1);
      r.set_bl(3);
      r.set_ch(0);
      r.set_cl(Bda8(bda::kVideoSwitches) & 0x0F);
      return;
    case 0x20:  // alternate print screen: the system's own handler is used
      break;
    case 0x30: {  // scan lines of the next text mode: 200, 350 or 400
      if (r.al() > 2) return;
      // Bits 7 and 4 together hold the choice: 80h for 200 lines, neither for 350, 10h for 400.
      // The screen does not change here; ApplyMode reads the bits at the next mode set.
      flags = uint8_t(flags & ~0x90);
      if (r.al() == 0) flags |= 0x80;
      if (r.al() == 2) flags |= 0x10;
      SetBda8(bda::kVgaFlags, flags);
      break;
    }
    case 0x31:
      // While bit 3 is set, ApplyMode leaves the palette alone on a VGA.
      SetBda8(bda::kVgaFlags, r.al() ? uint8_t(flags | 0x08) : uint8_t(flags & ~0x08));
      break;
    case 0x32:
      break;
    case 0x33:
      // The sense is reversed from BL=31h: AL=0 sets the bit and any other value clears it.
      SetBda8(bda::kVgaFlags, r.al() ? uint8_t(flags & ~0x02) : uint8_t(flags | 0x02));
      break;
    case 0x34: {
      // A set bit 0 turns cursor emulation off; ProgramCursorShape tests it the next time a shape
      // is programmed.
      uint8_t control = Bda8(bda::kVideoControl);
      SetBda8(bda::kVideoControl, r.al() ? uint8_t(control | 0x01) : uint8_t(control & ~0x01));
      break;
    }
    case 0x36: {
      video::Sequencer& s = vga_->sequencer();
      // Bit 5 of the clocking mode register blanks the screen; the other bits carry the mode's dot
      // clock settings and must survive.
      vga_->Out(0x3C4, 0x01);
      vga_->Out(0x3C5, r.al() ? uint8_t(s.reg[1] | 0x20) : uint8_t(s.reg[1] & ~0x20));
      break;
    }
    default:
      ReportUnsupported(r);
      return;
  }
  r.set_al(0x12);
}

void VideoBios::DisplayCombination(Regs& r) {
  // A larger AL returns unchanged, so the caller does not find the 1Ah that marks a supported
  // call.
  if (r.al() > 1) return;
  if (r.al() == 0) {
    r.set_bl(0x08);  // VGA with an analog colour display
    r.set_bh(0x00);  // no second display
  }
  r.set_al(0x1A);
}

void VideoBios::StateInformation(Regs& r) {
  if (r.bx() != 0) return;
  Memory& m = machine_.memory();
  FarPtr buf{r.es, r.di()};
  // Clearing the whole block first makes the fields not written below read as zero.
  for (uint16_t i = 0; i < 64; ++i) m.Write8(buf + i, 0);
  m.WriteFarPtr(buf.Linear(), static_table_);
  m.Write8(buf + 0x04, Bda8(bda::kVideoMode));
  m.Write16(buf + 0x05, Bda16(bda::kVideoColumns));
  m.Write16(buf + 0x07, Bda16(bda::kVideoPageSize));
  m.Write16(buf + 0x09, Bda16(bda::kVideoPageStart));
  for (uint16_t i = 0; i < 16; ++i)
    m.Write8(buf + uint16_t(0x0B + i), Bda8(uint16_t(bda::kCursorPositions + i)));
  m.Write16(buf + 0x1B, Bda16(bda::kCursorShape));
  m.Write8(buf + 0x1D, Bda8(bda::kActivePage));
  m.Write16(buf + 0x1E, Bda16(bda::kCrtcPort));
  m.Write8(buf + 0x20, Bda8(bda::kModeControl));
  m.Write8(buf + 0x21, Bda8(bda::kColourSelect));
  m.Write8(buf + 0x22, uint8_t(Bda8(bda::kVideoRows) + 1));
  m.Write16(buf + 0x23, Bda16(bda::kCharHeight));
  m.Write8(buf + 0x25, vga_->mcga() ? 0x0C : 0x08);  // active display: VGA or MCGA, analog colour
  m.Write8(buf + 0x26, 0x00);
  uint32_t colours = mode_.colours();
  // The field has 16 bits, so 65536 colours or more are reported as 0, while 32768 still fits.
  m.Write16(buf + 0x27, uint16_t(colours > 0xFFFF ? 0 : colours));
  uint32_t page = Bda16(bda::kVideoPageSize);
  // As many pages as fit in 64 KB, at most eight: 4096 bytes would give 16 and reports 8, 40960
  // gives 1. ApplyMode stores a page size of zero when it exceeds 16 bits, which counts as one
  // page.
  m.Write8(buf + 0x29, uint8_t(page ? std::min<uint32_t>(8, 0x10000 / page) : 1));
  int lines = mode_.lines;
  m.Write8(buf + 0x2A, uint8_t(lines == 350 ? 1 : lines == 400 ? 2 : lines == 480 ? 3 : 0));
  // Map B draws characters whose attribute bit 3 is clear, so it is reported first, as the primary
  // block.
  m.Write8(buf + 0x2B, uint8_t(vga_->sequencer().map_b()));
  m.Write8(buf + 0x2C, uint8_t(vga_->sequencer().map_a()));
  uint8_t misc = 0;
  if (vga_->mcga() ? vga_->mcga_registers().blink() : vga_->attribute().blink()) misc |= 0x20;
  if (!(Bda8(bda::kVideoControl) & 0x01)) misc |= 0x01;  // cursor emulation
  m.Write8(buf + 0x2D, misc);
  m.Write8(buf + 0x31, vga_->mcga() ? 0 : 3);  // 64 KB or 256 KB
  r.set_al(0x1B);
}

}  // namespace pc::bios
