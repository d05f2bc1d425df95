// The ET4000 BIOS additions: its extended registers at mode set, and the HiColor functions
// AX=10F0h (set a HiColor mode: BL the 256-colour mode, or BL=FFh with BH the mode for
// 24 bits), 10F1h (DAC type in BL) and 10F2h (DAC pixel format: BL 0 palette, 1 15-bit,
// 2 16-bit, 3 24-bit). Success answers AX=0010h.
#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/chipset_et4000.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

constexpr uint16_t kEt4000Ok = 0x0010;

}  // namespace

void VideoBios::ProgramEt4000(const RegisterSet& set) {
  uint16_t crtc = vga_->crtc_port();
  auto write = [&](uint8_t index, uint8_t value) {
    vga_->Out(crtc, index);
    vga_->Out(uint16_t(crtc + 1), value);
  };
  PortBus& ports = machine_.ports();  // the chipset's own ports are on the bus
  ports.Out8(0x3BF, 0x03);            // the key
  ports.Out8(0x3D8, 0xA0);
  uint32_t v = set.vertical_high;
  write(0x35, uint8_t(((v & 1) << 1) | ((v & 2) << 1) | ((v & 4) << 1) | ((v & 8) << 1)));
  write(0x3F, uint8_t((set.horizontal_high & 1) | (((set.horizontal_high >> 2) & 1) << 1) |
                      ((set.offset_high & 1) << 7)));
  ports.Out8(0x3BF, 0x01);
  ports.Out8(0x3D8, 0x29);
}

void VideoBios::Et4000Function(Regs& r) {
  video::Dac& dac = vga_->dac();
  auto set_dac = [&](video::DacMode mode) {
    // The HiColor DAC's command register: four reads of the PEL mask, then the write.
    static constexpr uint8_t kCommand[4] = {0x00, 0x80, 0xC0, 0xE0};
    for (int i = 0; i < 4; ++i) dac.In(0x3C6);
    dac.Out(0x3C6, kCommand[int(mode)]);
  };
  int type = profile_.hicolor_dac;
  switch (r.al()) {
    case 0xF0: {
      bool truecolour = r.bl() == 0xFF;
      uint8_t number = truecolour ? r.bh() : r.bl();
      const ModeInfo* base = FindBiosMode(number);
      if (!type || !base || base->kind != ModeKind::kPacked || (truecolour && type < 3)) return;
      ModeInfo mode = *base;
      mode.bits = truecolour ? 24 : 15;
      uint64_t need = uint64_t(mode.bytes_per_line()) * mode.height;
      if (need > uint64_t(profile_.video_memory_kb) * 1024) return;
      ApplyMode(mode, true, number);
      set_dac(truecolour ? video::DacMode::kDirect24 : video::DacMode::kDirect15);
      r.set_ax(kEt4000Ok);
      return;
    }
    case 0xF1:
      r.set_ax(kEt4000Ok);
      r.set_bl(uint8_t(type));
      return;
    case 0xF2: {
      if (!type || r.bl() > 3 || (r.bl() >= 2 && type < r.bl())) return;
      static constexpr video::DacMode kModes[4] = {
          video::DacMode::kPalette, video::DacMode::kDirect15, video::DacMode::kDirect16,
          video::DacMode::kDirect24};
      set_dac(kModes[r.bl()]);
      r.set_ax(kEt4000Ok);
      return;
    }
    default:
      ReportUnsupported(r);
      return;
  }
}

}  // namespace pc::bios
