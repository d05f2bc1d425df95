// The parts of the video BIOS that only the EGA has or does its own way: the modes each
// display allows, the palette registers of each mode (the EGA has no DAC), the dynamic save
// area, and the EGA information of int 10h AH=12h BL=10h.
#include "pc/bios/int10_ega.h"

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {

bool VideoBios::ModeAllowed(uint8_t number) const {
  if (vga_->ega()) return EgaModeAllowed(number, vga_->monitor());
  if (vga_->mcga()) return number <= 0x06 || number == 0x11 || number == 0x13;
  return true;
}

void VideoBios::LoadEgaPalette(const ModeInfo& mode) {
  uint8_t regs[16];
  EgaModePalette(mode, vga_->memory_kb(), regs);
  for (uint8_t i = 0; i < 16; ++i) WriteAttributeRegister(i, regs[i]);
  WriteAttributeRegister(0x11, 0x00);
  SaveDynamicPalette();
}

void VideoBios::SaveDynamicPalette() {
  Memory& m = machine_.memory();
  FarPtr table = m.ReadFarPtr(bda::At(bda::kSavePointer));
  if (table.seg == 0 && table.off == 0) return;
  FarPtr area = m.ReadFarPtr((table + 4).Linear());
  if (area.seg == 0 && area.off == 0) return;
  // Palette registers 0-15, then the overscan register.
  const auto& attr = vga_->attribute().reg;
  for (uint16_t i = 0; i < 16; ++i) m.Write8((area + i).Linear(), attr[i]);
  m.Write8((area + 16).Linear(), attr[0x11]);
}

void VideoBios::EgaInformation(Regs& r) {
  r.set_bh(vga_->colour_io() ? 0 : 1);
  r.set_bl(uint8_t(vga_->memory_kb() / 64 - 1));  // 0: 64 KB ... 3: 256 KB
  uint8_t switches = Bda8(bda::kVideoSwitches);
  r.set_ch(uint8_t(switches >> 4));  // feature bits
  r.set_cl(uint8_t(switches & 0x0F));
}

}  // namespace pc::bios
