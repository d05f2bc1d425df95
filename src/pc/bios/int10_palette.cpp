// Palette services: int 10h AH=0Bh (CGA background and palette) and AH=10h (palette
// registers, blink, DAC entries, colour pages, PEL mask, grey summing).
#include <cmath>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/bios/int10_ega.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

// A 4-bit IRGB colour as a 64-colour register value (6 is brown).
uint8_t IrgbToVgaRegister(uint8_t c) {
  // Only the low four bits count. Colours 8-15 light all three one-third bits on top of the base
  // colour, so 12 gives 38h | 4 = 3Ch.
  c &= 0x0F;
  // Red at two thirds (bit 2) plus green at one third (bit 4) makes brown; plain 06h would be dark
  // yellow.
  if (c == 6) return 0x14;
  return c < 8 ? c : uint8_t(0x38 | (c & 7));
}

}  // namespace

// On an EGA the result also depends on whether the current mode shows 350 lines, so call this
// after mode_ is set.
uint8_t VideoBios::IrgbToRegister(uint8_t c) const {
  if (vga_->ega()) return EgaIrgbRegister(c, mode_.lines == 350);
  return IrgbToVgaRegister(c);
}

// Clearing expect_data makes the first write to 3C0h an index, whatever the program did before.
// The index goes out with bit 5 clear, which opens the palette to the processor; the closing 20h
// sets that bit again, and without it the screen would stay blank.
void VideoBios::WriteAttributeRegister(uint8_t index, uint8_t value) {
  vga_->attribute().expect_data = false;
  vga_->Out(0x3C0, index);
  vga_->Out(0x3C0, value);
  vga_->Out(0x3C0, 0x20);
}

// Keeps bit 5 set in the index so that the display stays on during the read. Expect_data is
// cleared again afterwards, so the next write to 3C0h is taken as an index.
uint8_t VideoBios::ReadAttributeRegister(uint8_t index) {
  vga_->attribute().expect_data = false;
  vga_->Out(0x3C0, uint8_t(index | 0x20));
  uint8_t v = vga_->In(0x3C1);
  vga_->attribute().expect_data = false;
  return v;
}

void VideoBios::CgaPalette(Regs& r) {
  uint8_t select = Bda8(bda::kColourSelect);
  if (r.bh() == 0) {
    // Background (graphics modes 4, 5), foreground (mode 6) or border (text); bit 4 of BL
    // is the intensity of the CGA palette.
    select = uint8_t((select & 0xE0) | (r.bl() & 0x1F));
    if (mode_.kind == ModeKind::kCga4)
      WriteAttributeRegister(0, IrgbToRegister(r.bl()));
    else if (mode_.kind == ModeKind::kCga2)
      WriteAttributeRegister(1, IrgbToRegister(r.bl()));
    else
      WriteAttributeRegister(0x11, IrgbToRegister(r.bl()));
  } else if (r.bh() == 1) {
    // Bit 0 of BL chooses the palette and lands in bit 5 of the colour select byte; the background
    // and intensity bits are kept.
    select = uint8_t((select & ~0x20) | ((r.bl() & 1) << 5));
  } else {
    // Other BH values leave both the registers and the BIOS data area alone.
    return;
  }
  SetBda8(bda::kColourSelect, select);
  if (vga_->mcga()) {  // the colour select register does it all
    vga_->Out(0x3D9, select);
    return;
  }
  // Runs after BH=0 as well as BH=1, because bit 4 of BL may have changed the intensity of colours
  // 1-3.
  if (mode_.kind != ModeKind::kCga4) return;
  // Colours 1-3: green, red, brown or cyan, magenta, white; bright with the intensity bit.
  uint8_t base = (select & 0x20) ? 3 : 2, bright = (select & 0x10) ? 8 : 0;
  // With select = 30h, base is 3 and bright is 8, giving the IRGB colours 11, 13 and 15: bright
  // cyan, bright magenta and white.
  for (uint8_t i = 0; i < 3; ++i)
    WriteAttributeRegister(uint8_t(i + 1), IrgbToRegister(uint8_t(base + 2 * i + bright)));
}

void VideoBios::Palette(Regs& r) {
  Memory& m = machine_.memory();
  video::Dac& dac = vga_->dac();
  switch (r.al()) {
    case 0x00:
      // The attribute controller has registers 00h-14h; a higher index writes nothing.
      if (r.bl() < 0x15) WriteAttributeRegister(r.bl(), r.bh());
      SaveDynamicPalette();
      break;
    case 0x01:
      WriteAttributeRegister(0x11, r.bh());
      SaveDynamicPalette();
      break;
    // ES:DX points at 17 bytes: the 16 palette registers, then the border colour.
    case 0x02:
      for (uint8_t i = 0; i < 16; ++i)
        WriteAttributeRegister(i, m.Read8(FarPtr{r.es, uint16_t(r.dx() + i)}));
      WriteAttributeRegister(0x11, m.Read8(FarPtr{r.es, uint16_t(r.dx() + 16)}));
      SaveDynamicPalette();
      break;
    case 0x03: {
      if (vga_->mcga()) {  // the blink bit of the CGA mode register
        uint8_t control = uint8_t((Bda8(bda::kModeControl) & ~0x20) | (r.bl() ? 0x20 : 0));
        SetBda8(bda::kModeControl, control);
        video::McgaRegisters& mc = vga_->mcga_registers();
        vga_->Out(0x3D8, uint8_t((mc.cga_mode & ~0x20) | (control & 0x20)));
        break;
      }
      // The EGA's attribute controller is write-only: the BIOS works from its own copy.
      uint8_t mode = vga_->ega() ? vga_->attribute().reg[0x10] : ReadAttributeRegister(0x10);
      // Bit 3 of the attribute mode register turns blinking on; bit 5 of the mode control byte in
      // the data area is kept in step with it.
      WriteAttributeRegister(0x10, r.bl() ? uint8_t(mode | 0x08) : uint8_t(mode & ~0x08));
      uint8_t control = Bda8(bda::kModeControl);
      SetBda8(bda::kModeControl, r.bl() ? uint8_t(control | 0x20) : uint8_t(control & ~0x20));
      break;
    }
    case 0x07:
      if (r.bl() < 0x15) r.set_bh(ReadAttributeRegister(r.bl()));
      break;
    case 0x08:
      r.set_bh(ReadAttributeRegister(0x11));
      break;
    case 0x09:
      for (uint8_t i = 0; i < 16; ++i)
        m.Write8(FarPtr{r.es, uint16_t(r.dx() + i)}, ReadAttributeRegister(i));
      m.Write8(FarPtr{r.es, uint16_t(r.dx() + 16)}, ReadAttributeRegister(0x11));
      break;
    case 0x10:
      dac.SetEntry(r.bx() & 0xFF, r.dh(), r.ch(), r.cl());
      break;
    case 0x12:
      // The DAC index wraps at 256: BX=250 with CX=10 loads entries 250-255 and then 0-3. A count
      // of zero loads nothing.
      for (uint16_t i = 0; i < r.cx(); ++i) {
        FarPtr at{r.es, uint16_t(r.dx() + 3 * i)};
        dac.SetEntry((r.bx() + i) & 0xFF, m.Read8(at), m.Read8(at + 1), m.Read8(at + 2));
      }
      break;
    case 0x13: {
      // Bit 7 of the mode register decides how the page number is stored, so it is read before
      // either subfunction.
      uint8_t mode = ReadAttributeRegister(0x10);
      if (r.bl() == 0) {
        WriteAttributeRegister(0x10, r.bh() ? uint8_t(mode | 0x80) : uint8_t(mode & 0x7F));
      } else if (r.bl() == 1) {
        // With 16 pages of 16 colours the page fills bits 0-3. With four pages of 64 it occupies
        // bits 2-3, so page 2 is stored as 08h.
        WriteAttributeRegister(0x14,
                               (mode & 0x80) ? uint8_t(r.bh() & 0x0F) : uint8_t((r.bh() & 3) << 2));
      }
      break;
    }
    case 0x15: {
      const auto& e = dac.entry(r.bx() & 0xFF);
      r.set_dh(e[0]);
      r.set_ch(e[1]);
      r.set_cl(e[2]);
      break;
    }
    case 0x17:
      for (uint16_t i = 0; i < r.cx(); ++i) {
        const auto& e = dac.entry((r.bx() + i) & 0xFF);
        FarPtr at{r.es, uint16_t(r.dx() + 3 * i)};
        m.Write8(at, e[0]);
        m.Write8(at + 1, e[1]);
        m.Write8(at + 2, e[2]);
      }
      break;
    case 0x18:
      dac.set_pel_mask(r.bl());
      break;
    case 0x19:
      r.set_bl(dac.pel_mask());
      break;
    case 0x1A: {
      // Undoes the packing of AL=13h: BL returns the paging mode and BH the page number, shifted
      // back down when there are four pages.
      uint8_t mode = ReadAttributeRegister(0x10), select = ReadAttributeRegister(0x14);
      r.set_bl(mode >> 7);
      r.set_bh((mode & 0x80) ? uint8_t(select & 0x0F) : uint8_t((select >> 2) & 3));
      break;
    }
    case 0x1B:
      for (uint16_t i = 0; i < r.cx(); ++i) {
        int index = (r.bx() + i) & 0xFF;
        const auto& e = dac.entry(index);
        // The weights add up to 1, so white stays white and the sum cannot exceed the largest
        // component. Brown (42, 21, 0) gives 24.99, stored as 25.
        auto grey = uint8_t(std::lround(0.30 * e[0] + 0.59 * e[1] + 0.11 * e[2]));
        dac.SetEntry(index, grey, grey, grey);
      }
      break;
    default:
      ReportUnsupported(r);
      break;
  }
}

}  // namespace pc::bios
