// The int 10h dispatcher, the video BIOS's ROM and its start-up state.
#include "pc/bios/int10.h"

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10_ega.h"
#include "pc/debug_log.h"
#include "pc/machine.h"
#include "pc/video/rom_fonts.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

// Layout of the video ROM (offsets in segment C000h).
constexpr uint16_t kIdentification = 0x001E;
constexpr uint16_t kStaticTable = 0x0060;
constexpr uint16_t kSaveTable = 0x0080;
constexpr uint16_t kOemString = 0x00A0;
constexpr uint16_t kModeList = 0x00D0;
constexpr uint16_t kParameterTable = 0x0200;  // 20 entries of 64 bytes
constexpr uint16_t kFont8 = 0x0800;
constexpr uint16_t kFont14 = 0x1000;
constexpr uint16_t kFont16 = 0x1E00;
constexpr uint8_t kRomBlocks = 0x40;     // 32 KB
constexpr uint8_t kEgaRomBlocks = 0x20;  // 16 KB
// The first half of the 8x8 font also stands in the system ROM, where CGA software finds it.
constexpr FarPtr kSystemFont8{0xF000, 0xFA6E};

}  // namespace

VideoBios::VideoBios(pc::Machine& machine, video::Vga* vga, const Profile& profile)
    : machine_(machine),
      vga_(vga),
      profile_(profile),
      rom_segment_(vga && vga->mcga() ? 0xE000 : 0xC000) {
  if (!vga_) {
    InitCrt();
    return;
  }
  BuildRom();
  machine.SetVector(
      0x10, machine.AddTrap("int 10h", TrapReturn::kInterrupt, [this](Regs& r) { Int10(r); }));
  machine.SetVector(0x1F, font8_upper_);
  machine.SetVector(0x43, font8_);
  if (profile.vbe)
    window_function_ = machine.AddTrap("VBE window function", TrapReturn::kFar,
                                       [this](Regs& r) { WindowFunction(r); });
  machine.memory().WriteFarPtr(bda::At(bda::kSavePointer), save_table_);
  if (vga_->ega()) {
    // The EGA keeps its memory size (bits 5-6) and display (bit 1 mono) at 0087h and the
    // switch setting at 0088h; 0089h and 008Ah are the VGA's.
    bool mono = vga_->monitor() == Monitor::kMono;
    SetBda8(bda::kVideoControl, uint8_t(((vga_->memory_kb() / 64 - 1) << 5) | (mono ? 0x02 : 0)));
    SetBda8(bda::kVideoSwitches, uint8_t(0xF0 | (profile.monitor == Monitor::kColour ? 0x7
                                                 : profile.monitor == Monitor::kMono ? 0xB
                                                                                     : 0x9)));
    ApplyMode(*FindBiosMode(mono ? 0x07 : 0x03), true, mono ? 0x07 : 0x03);
    return;
  }
  if (vga_->mcga()) {
    SetBda8(bda::kDisplayCombination, 0x0C);
    ApplyMode(*FindBiosMode(0x03), true, 0x03);
    return;
  }
  // Power-on state: an 80x25 colour text screen.
  SetBda8(bda::kVideoControl, 0x60);   // 256 KB, colour display, cursor emulation on
  SetBda8(bda::kVideoSwitches, 0xF9);  // switch setting 9: enhanced colour display
  SetBda8(bda::kVgaFlags, 0x11);       // VGA active, 400 scan lines
  SetBda8(bda::kDisplayCombination, 0x0B);
  ApplyMode(*FindBiosMode(0x03), true, 0x03);
}

void VideoBios::BuildRom() {
  Memory& m = machine_.memory();
  const uint16_t rom = rom_segment_;
  auto at = [&](uint16_t off) { return FarPtr{rom, off}.Linear(); };
  if (!vga_->mcga()) {
    m.Write8(at(0), 0x55);
    m.Write8(at(1), 0xAA);
    m.Write8(at(2), vga_->ega() ? kEgaRomBlocks : kRomBlocks);
    m.Write8(at(3), 0xCB);  // the initialisation entry returns at once
    m.WriteString(at(kIdentification), "IBM compatible Kesto video BIOS", false);
  }

  auto write_font = [&](uint16_t off, std::span<const uint8_t> glyphs) {
    m.WriteBlock(at(off), glyphs);
  };
  write_font(kFont8, video::RomFont8x8());
  write_font(kFont14, video::RomFont8x14());
  write_font(kFont16, video::RomFont8x16());
  m.WriteBlock(kSystemFont8.Linear(), video::RomFont8x8().subspan(0, 128 * 8));
  font8_ = FarPtr{rom, kFont8};
  font8_upper_ = FarPtr{rom, uint16_t(kFont8 + 128 * 8)};
  font14_ = FarPtr{rom, kFont14};
  font16_ = FarPtr{rom, kFont16};

  // Static functionality table: modes 00h-07h, 0Dh-0Fh, 10h-13h; 200, 350 and 400 scan
  // lines; 8 character blocks, 2 active; font loading, palettes, cursor emulation, DAC, blink
  // toggle and display combination code.
  static constexpr uint8_t kStatic[16] = {0xFF, 0xE0, 0x0F, 0,    0, 0, 0, 0x07,
                                          0x08, 0x02, 0xFC, 0x0C, 0, 0, 0, 0};
  // The MCGA's: modes 00h-06h, 11h and 13h; 200 and 400 scan lines; 4 character blocks, 2
  // active; grey summing, font loading, default palette, cursor emulation, DAC; blink toggle
  // and display combination code.
  static constexpr uint8_t kMcgaStatic[16] = {0x7F, 0x00, 0x0A, 0,    0, 0, 0, 0x05,
                                              0x04, 0x02, 0x5E, 0x0C, 0, 0, 0, 0};
  m.WriteBlock(at(kStaticTable), vga_->mcga() ? kMcgaStatic : kStatic);
  static_table_ = FarPtr{rom, kStaticTable};

  // Video parameter table: one 64-byte entry per BIOS mode number 00h-13h.
  parameter_table_ = FarPtr{rom, kParameterTable};
  for (const ModeInfo& mode : StandardModes()) {
    RegisterSet set =
        vga_->ega()
            ? EgaRegisters(EgaGeometry(mode, vga_->monitor(), vga_->memory_kb()), vga_->memory_kb())
            : ComputeRegisters(mode);
    uint32_t e = at(uint16_t(kParameterTable + mode.bios * 64));
    m.Write8(e, uint8_t(mode.columns()));
    m.Write8(e + 1, uint8_t(mode.rows() - 1));
    m.Write8(e + 2, mode.char_height);
    m.Write16(e + 3, uint16_t(mode.text() ? 0x1000 : 0x8000));
    for (int i = 1; i < 5; ++i) m.Write8(e + 4 + uint32_t(i) - 1, set.seq[size_t(i)]);
    m.Write8(e + 9, set.misc);
    for (size_t i = 0; i < set.crtc.size(); ++i) m.Write8(e + 10 + uint32_t(i), set.crtc[i]);
    for (size_t i = 0; i < 20; ++i) m.Write8(e + 35 + uint32_t(i), set.attr[i]);
    for (size_t i = 0; i < set.gc.size(); ++i) m.Write8(e + 55 + uint32_t(i), set.gc[i]);
  }
  // Save pointer table: the parameter table; no save area or overrides.
  save_table_ = FarPtr{rom, kSaveTable};
  m.WriteFarPtr(at(kSaveTable), parameter_table_);
  for (uint16_t i = 1; i < 7; ++i) m.Write32(at(uint16_t(kSaveTable + 4 * i)), 0);

  oem_string_ = FarPtr{rom, kOemString};
  m.WriteString(at(kOemString), "Kesto VGA BIOS with VESA BIOS Extension");
  vbe_mode_list_ = FarPtr{rom, kModeList};
  uint16_t off = kModeList;
  if (profile_.vbe) {
    for (const ModeInfo& mode : VbeModes()) {
      if (mode.kind != ModeKind::kText &&
          uint64_t(mode.bytes_per_line()) * mode.height * (mode.kind == ModeKind::kPlanar ? 4 : 1) >
              uint64_t(profile_.video_memory_kb) * 1024)
        continue;
      m.Write16(at(off), mode.vbe);
      off = uint16_t(off + 2);
    }
  }
  m.Write16(at(off), 0xFFFF);
}

uint8_t VideoBios::Bda8(uint16_t offset) const {
  return machine_.memory().Read8(bda::At(offset));
}
uint16_t VideoBios::Bda16(uint16_t offset) const {
  return machine_.memory().Read16(bda::At(offset));
}
void VideoBios::SetBda8(uint16_t offset, uint8_t v) {
  machine_.memory().Write8(bda::At(offset), v);
}
void VideoBios::SetBda16(uint16_t offset, uint16_t v) {
  machine_.memory().Write16(bda::At(offset), v);
}

// The EGA sets its palette registers and the blink bit only; the MCGA has a DAC but no
// attribute controller.
bool VideoBios::PaletteFunctionPresent(uint8_t function) const {
  if (vga_->ega()) return function <= 0x03;
  if (vga_->mcga())
    return function == 0x03 || function == 0x10 || function == 0x12 || function == 0x15 ||
           function == 0x17 || function == 0x18 || function == 0x19 || function == 0x1B;
  return true;
}

void VideoBios::ReportUnsupported(const Regs& r) {
  if (!reported_.insert(r.ax()).second) return;
  DebugLog("video", "int 10h AX=%04Xh BX=%04Xh not supported", r.ax(), r.bx());
}

void VideoBios::Int10(Regs& r) {
  if (!vga_ && CrtService(r)) return;
  switch (r.ah()) {
    case 0x00:
      SetBiosMode(r);
      break;
    case 0x01:
      SetCursorShape(r.ch(), r.cl());
      break;
    case 0x02:
      SetCursorPosition(r.bh(), r.dh(), r.dl());
      break;
    case 0x03:
      // DH row, DL column; CH start line, CL end line, as the data area keeps them.
      r.set_dx(Bda16(uint16_t(bda::kCursorPositions + 2 * (r.bh() & 7))));
      r.set_cx(Bda16(bda::kCursorShape));
      break;
    case 0x04:
      r.set_ah(0);
      break;  // no light pen
    case 0x05:
      SelectPage(r.al());
      break;
    case 0x06:
      Scroll(r, true);
      break;
    case 0x07:
      Scroll(r, false);
      break;
    case 0x08:
      ReadCharacter(r);
      break;
    case 0x09:
      WriteCharacters(r, true);
      break;
    case 0x0A:
      WriteCharacters(r, false);
      break;
    case 0x0B:
      CgaPalette(r);
      break;
    case 0x0C:
      WritePixel(r.cx(), r.dx(), r.al(), r.bh());
      break;
    case 0x0D:
      r.set_al(ReadPixel(r.cx(), r.dx(), r.bh()));
      break;
    case 0x0E:
      Teletype(r.al(), r.bl());
      break;
    case 0x0F:
      r.set_al(uint8_t(Bda8(bda::kVideoMode) | (Bda8(bda::kVideoControl) & 0x80)));
      r.set_ah(uint8_t(Bda16(bda::kVideoColumns)));
      r.set_bh(Bda8(bda::kActivePage));
      break;
    case 0x10:
      if (r.al() >= 0xF0 && profile_.chipset == Chipset::kEt4000)
        Et4000Function(r);
      else if (!PaletteFunctionPresent(r.al()))
        ReportUnsupported(r);
      else
        Palette(r);
      break;
    case 0x11:
      // The EGA has no 8x16 font.
      if (vga_->ega() && (r.al() & 0x0F) == 0x04)
        ReportUnsupported(r);
      else
        Fonts(r);
      break;
    case 0x12:
      if (vga_->ega() && r.bl() == 0x10)
        EgaInformation(r);
      else if ((vga_->ega() && r.bl() != 0x20) ||
               (vga_->mcga() && r.bl() != 0x20 && r.bl() != 0x31 && r.bl() != 0x33 &&
                r.bl() != 0x34))
        ReportUnsupported(r);
      else
        AlternateSelect(r);
      break;
    case 0x13:
      WriteString(r);
      break;
    case 0x1A:  // the EGA BIOS has neither 1Ah nor 1Bh: registers come back as they were
      if (vga_->ega())
        ReportUnsupported(r);
      else if (vga_->mcga())
        McgaDisplayCombination(r);
      else
        DisplayCombination(r);
      break;
    case 0x1B:
      if (vga_->ega())
        ReportUnsupported(r);
      else
        StateInformation(r);
      break;
    case 0x4F:
      if (profile_.vbe)
        Vbe(r);
      else
        ReportUnsupported(r);
      break;
    case 0xFE:  // shadow buffer query: no shadow buffer, ES:DI stay as they are
    case 0xFF:
      break;
    default:
      if (!VendorFunction(r)) ReportUnsupported(r);
      break;
  }
}

}  // namespace pc::bios
