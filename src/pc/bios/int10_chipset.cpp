// The super-VGA chipset vendors' BIOS functions: the identification calls (Everex AX=7000h,
// Compaq AX=BF03h, Video Seven AX=6F00h and 6F07h, Chips and Technologies AX=5F00h), the
// extended mode sets (by number through AH=00h, Everex AX=0070h with BL, Video Seven
// AX=6F05h with BL), and the chipset registers a mode set programs.
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

// 256 KB units of display memory, as the vendors' calls report them.
uint8_t MemoryCode(uint32_t kb) {
  return kb >= 2048 ? 3 : kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
}

}  // namespace

const ModeInfo* VideoBios::FindChipsetMode(uint16_t number) const {
  for (const ModeInfo& m : ChipsetModes(profile_.chipset)) {
    if (m.bios != number) continue;
    uint64_t need = uint64_t(m.bytes_per_line()) * m.height * (m.kind == ModeKind::kPlanar ? 4 : 1);
    return need <= uint64_t(profile_.video_memory_kb) * 1024 ? &m : nullptr;
  }
  return nullptr;
}

void VideoBios::SetChipsetMode(Regs& r, uint8_t number) {
  const ModeInfo* mode = FindChipsetMode(number);
  if (!mode) {
    ReportUnsupported(r);
    return;
  }
  ApplyMode(*mode, true, number);
}

bool VideoBios::VendorFunction(Regs& r) {
  uint32_t kb = profile_.video_memory_kb;
  switch (profile_.chipset) {
    case Chipset::kEverex:
      if (r.ax() != 0x7000) return false;
      // AL=70h: an Everex BIOS; CH bits 6-7 the memory, CL the display (analog colour).
      r.set_al(0x70);
      r.set_ch(uint8_t(MemoryCode(kb) << 6));
      r.set_cl(0x02);
      return true;
    case Chipset::kCompaq:
      if (r.ax() != 0xBF03) return false;
      // AX stays BF03h; CL bit 6: the advanced VGA is present.
      r.set_bx(0);
      r.set_cx(0x0040);
      return true;
    case Chipset::kVideo7:
      if (r.ah() != 0x6F) return false;
      switch (r.al()) {
        case 0x00:  // installation check: BX = "V7"
          r.set_bx(0x5637);
          return true;
        case 0x05:  // extended mode set, mode in BL
          SetChipsetMode(r, r.bl());
          return true;
        case 0x07:  // configuration: AH bits 0-6 memory in 256 KB units, bit 7 VRAM
          r.set_al(0x6F);
          r.set_ah(uint8_t(0x80 | (kb / 256)));
          r.set_bx(0x0070);
          return true;
        default:
          return false;
      }
    case Chipset::kChips:
      if (r.ax() != 0x5F00) return false;
      // AL=5Fh: a Chips and Technologies BIOS; BL the chip, BH the memory (0 256 KB,
      // 1 512 KB, 2 1 MB).
      r.set_al(0x5F);
      r.set_bl(0x10);
      r.set_bh(MemoryCode(kb));
      return true;
    default:
      return false;
  }
}

// After the standard registers: what the chipset needs for the mode beyond them.
void VideoBios::ProgramChipset(const ModeInfo& mode) {
  bool extended = mode.bios > 0x13;
  switch (profile_.chipset) {
    case Chipset::kNcr:
      // The NCR BIOS opens the extended registers for its own modes.
      if (extended) {
        vga_->Out(0x3C4, 0x05);
        vga_->Out(0x3C5, 0x01);
      }
      return;
    case Chipset::kGenoa:
      // 64 KB banking on, bank 0.
      if (extended) {
        vga_->Out(0x3C4, 0x06);
        vga_->Out(0x3C5, 0x40);
      }
      return;
    default:
      return;
  }
}

}  // namespace pc::bios
