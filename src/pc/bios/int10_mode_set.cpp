// Setting a video mode: registers, display memory, fonts, palette and the data area fields.
#include <algorithm>
#include <cstring>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/bios/int10_ega.h"
#include "pc/bios/int10_tables.h"
#include "pc/machine.h"
#include "pc/video/rom_fonts.h"
#include "pc/video/vga.h"

namespace pc::bios {
namespace {

// Plane 2 offset of character map n.
constexpr uint32_t MapOffset(int n) {
  // Bits 0 and 1 step by 16 KB and bit 2 adds 8 KB, so maps 4-7 lie between maps 0-3: map 5 is at
  // 4000h + 2000h = 6000h.
  return (uint32_t(n & 3) << 14) | (uint32_t(n & 4) << 11);
}

// The CGA mode register value each BIOS mode leaves in the data area.
uint8_t ModeControlValue(uint8_t mode) {
  static constexpr uint8_t kValues[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  return mode < 8 ? kValues[mode] : 0x29;
}

// The first VBE-only modes get BIOS numbers of their own from here on, so that int 10h
// AH=0Fh reports a graphics mode while one of them is set.
constexpr uint8_t kVbeBiosNumbers = 0x20;

}  // namespace

// The first match wins: standard modes, then the chipset's, then VBE modes. Null means that the
// number is refused or unknown, or that the VBE mode found needs more memory than the profile has.
const ModeInfo* VideoBios::FindBiosMode(uint8_t number) const {
  if (!ModeAllowed(number)) return nullptr;
  for (const ModeInfo& m : StandardModes())
    if (m.bios == number) return &m;
  if (!SetThroughVendorCall(profile_.chipset))
    if (const ModeInfo* m = FindChipsetMode(number)) return m;
  if (profile_.vbe) {
    // A VBE mode without a BIOS number answers to its offset from 100h plus 20h, so 101h is found
    // as 21h. The result goes through FindVbeMode so that the memory check applies here too.
    for (const ModeInfo& m : VbeModes())
      if (m.bios == number ||
          (m.bios == kNoBiosNumber && m.vbe - 0x100 + kVbeBiosNumbers == number))
        return FindVbeMode(m.vbe);
  }
  return nullptr;
}

const ModeInfo* VideoBios::FindVbeMode(uint16_t number) const {
  if (!profile_.vbe) return nullptr;
  for (const ModeInfo& m : VbeModes()) {
    if (m.vbe != number) continue;
    // A planar line counts bytes in one plane, hence the factor of four: mode 104h needs 128 * 768
    // * 4 = 393216 bytes, or 384 KB. Text modes skip the check.
    uint64_t need = uint64_t(m.bytes_per_line()) * m.height * (m.kind == ModeKind::kPlanar ? 4 : 1);
    if (m.kind != ModeKind::kText && need > uint64_t(profile_.video_memory_kb) * 1024)
      return nullptr;
    return &m;
  }
  return nullptr;
}

void VideoBios::SetBiosMode(Regs& r) {
  // Bit 7 of AL is not part of the mode number; it asks for display memory to be kept.
  uint8_t number = r.al() & 0x7F;
  bool clear = !(r.al() & 0x80);
  if (number == 0x70 && profile_.chipset == Chipset::kEverex) {
    SetChipsetMode(r, r.bl());  // Everex: the extended mode is in BL
    return;
  }
  const ModeInfo* mode = FindBiosMode(number);
  if (!mode) {
    ReportUnsupported(r);
    return;
  }
  // Modes with a VBE number take the VBE path, where bit 15 carries the same request to keep
  // memory.
  if (mode->vbe) {
    SetVbeMode(uint16_t(mode->vbe | (clear ? 0 : 0x8000)));
    return;
  }
  ApplyMode(*mode, clear, number);
  // Mode 13h and the 16-colour modes report the mode in AL as the VGA BIOS does.
  if (!vga_->ega()) r.set_al(number <= 7 && number != 6 ? 0x30 : 0x20);
}

// Works on a copy, so the adjustments below do not touch the mode tables. The order matters:
// registers first, then memory, font and palette, then the data area fields that the cursor
// routines read. bda_mode is the number left in the data area.
void VideoBios::ApplyMode(const ModeInfo& requested, bool clear, uint8_t bda_mode) {
  ModeInfo mode = requested;
  // Text modes 00h-03h with 350 scan lines selected (int 10h AH=12h BL=30h).
  uint8_t vga_flags = Bda8(bda::kVgaFlags);
  // The EGA and MCGA ignore the VGA flags, so clearing the local copy also makes sure that their
  // palette is loaded below.
  if (vga_->ega()) {
    mode = EgaGeometry(requested, vga_->monitor(), vga_->memory_kb());
    vga_flags = 0;
  } else if (vga_->mcga()) {
    vga_flags = 0;  // 400-line text with the 8x16 font
  } else if (mode.text() && mode.bios <= 3 && !(vga_flags & 0x90)) {
    // 25 rows of 14 lines fill the 350 lines exactly.
    mode.char_height = 14;
    mode.lines = 350;
  }
  // Drops the extended state of the previous mode, whose high timing and offset bits would
  // otherwise carry over into this one.
  if (video::ChipsetPersonality* c = vga_->chipset())
    c->Reset();
  else
    vga_->svga() = video::SvgaState{};
  // Palette mode is restored first, so a direct colour mode does not leak into the next mode; only
  // the modes tested below switch it again.
  vga_->dac().set_mode(video::DacMode::kPalette);
  if (vga_->mcga())
    ProgramMcga(mode);
  else
    ProgramRegisters(mode);
  // The VBE adapter's DAC takes direct colour in its HiColor and true-colour modes (the
  // ET4000's is switched by its own functions).
  if (mode.kind == ModeKind::kPacked && mode.bits > 8 && profile_.chipset != Chipset::kEt4000)
    vga_->dac().set_mode(mode.bits == 15   ? video::DacMode::kDirect15
                         : mode.bits == 16 ? video::DacMode::kDirect16
                                           : video::DacMode::kDirect24);
  mode_ = mode;
  window_position_ = 0;

  // Display memory
  std::span<uint8_t> vram = vga_->vram();
  if (clear) {
    if (mode.text()) {
      // Characters are in plane 0 and attributes in plane 1, so this fills both with blanks in
      // attribute 07h and leaves the fonts in plane 2 alone.
      for (uint32_t off = 0; off < 0x8000; ++off) {
        vga_->SetPlaneByte(0, off, 0x20);
        vga_->SetPlaneByte(1, off, 0x07);
      }
    } else {
      std::fill(vram.begin(), vram.end(), 0);
      vga_->MarkChanged();
    }
  }
  // The font is reloaded even when memory is kept, since on a VGA it shares plane 2 with the
  // graphics modes, which overwrite it.
  if (mode.text()) {
    std::span<const uint8_t> font = mode.char_height == 8    ? video::RomFont8x8()
                                    : mode.char_height == 14 ? video::RomFont8x14()
                                                             : video::RomFont8x16();
    LoadFont(font, mode.char_height, 0, 0, 256);
  }
  if (!(vga_flags & 0x08)) LoadModePalette(mode);
  // Port 3C0h takes an index and a data byte in turn. Starting from the index state makes the 20h
  // below an index with bit 5 set, not palette data.
  vga_->attribute().expect_data = false;
  vga_->Out(0x3C0, 0x20);  // palette address source: the screen shows again

  // Data area
  SetBda8(bda::kVideoMode, bda_mode);
  SetBda16(bda::kVideoColumns, uint16_t(mode.columns()));
  // Text rounds up to 256 bytes and planar modes to 8 KB: mode 0Dh uses 40 * 200 = 8000 bytes and
  // gets 8192, mode 10h uses 28000 and gets 32768.
  uint32_t page = mode.text() ? (mode.columns() * mode.rows() * 2 + 255) / 256 * 256
                  : mode.kind == ModeKind::kCga4 || mode.kind == ModeKind::kCga2 ? 0x4000
                  : mode.kind == ModeKind::kPlanar
                      ? (mode.bytes_per_line() * mode.height + 0x1FFF) / 0x2000 * 0x2000
                      : mode.bytes_per_line() * mode.height;
  SetBda16(bda::kVideoPageSize, page > 0xFFFF ? 0 : uint16_t(page));
  SetBda16(bda::kVideoPageStart, 0);
  for (uint16_t i = 0; i < 8; ++i) SetBda16(uint16_t(bda::kCursorPositions + 2 * i), 0);
  SetBda8(bda::kActivePage, 0);
  SetBda16(bda::kCrtcPort, mode.mono ? 0x3B4 : 0x3D4);
  SetBda8(bda::kModeControl, ModeControlValue(bda_mode));
  SetBda8(bda::kColourSelect, bda_mode == 6 ? 0x3F : 0x30);
  SetBda8(bda::kVideoRows, uint8_t(mode.rows() - 1));
  SetBda16(bda::kCharHeight, mode.char_height);
  // Bit 7 records that display memory was kept; the other bits, cursor emulation among them,
  // outlive the mode set.
  SetBda8(bda::kVideoControl, uint8_t((Bda8(bda::kVideoControl) & 0x7F) | (clear ? 0 : 0x80)));
  // The shape is given for an 8-line cell; ProgramCursorShape scales it, so the height and control
  // fields must be stored before this.
  SetBda16(bda::kCursorShape, mode.text() ? 0x0607 : 0x0000);
  if (mode.text()) ProgramCursorShape();
  ProgramCursorPosition();
  // The graphics font for this mode's character height.
  machine_.SetVector(0x43, mode.char_height == 16   ? font16_
                           : mode.char_height == 14 ? font14_
                                                    : font8_);
  vbe_mode_ = mode.vbe ? mode.vbe : bda_mode;
}

void VideoBios::ProgramRegisters(const ModeInfo& mode) {
  RegisterSet set = vga_->ega() ? EgaRegisters(mode, vga_->memory_kb()) : ComputeRegisters(mode);
  vga_->Out(0x3C4, 0x00);
  vga_->Out(0x3C5, 0x01);  // synchronous reset while the clock changes
  // Bit 0 of this register moves the CRT controller between 3B4h and 3D4h, so crtc_port() is read
  // only after the write.
  vga_->Out(0x3C2, set.misc);
  for (uint8_t i = 1; i < 5; ++i) {
    vga_->Out(0x3C4, i);
    vga_->Out(0x3C5, set.seq[i]);
  }
  vga_->Out(0x3C4, 0x00);
  vga_->Out(0x3C5, 0x03);
  uint16_t crtc = vga_->crtc_port();
  vga_->Out(crtc, 0x11);
  vga_->Out(uint16_t(crtc + 1), 0x00);  // unprotect registers 0-7
  // Ascending order matters: register 11h may set the protection bit again, and by then registers
  // 00h-07h are written.
  for (uint8_t i = 0; i < set.crtc.size(); ++i) {
    vga_->Out(crtc, i);
    vga_->Out(uint16_t(crtc + 1), set.crtc[i]);
  }
  for (uint8_t i = 0; i < set.gc.size(); ++i) {
    vga_->Out(0x3CE, i);
    vga_->Out(0x3CF, set.gc[i]);
  }
  // The loop starts at 10h because the palette registers belong to LoadModePalette. These indexes
  // have bit 5 clear, which keeps the screen blank until ApplyMode writes 20h.
  vga_->attribute().expect_data = false;
  for (uint8_t i = 0x10; i < set.attr.size(); ++i) {
    vga_->Out(0x3C0, i);
    vga_->Out(0x3C0, set.attr[i]);
  }
  // Super-VGA modes: the bits beyond the standard registers.
  if (profile_.chipset == Chipset::kEt4000) {
    ProgramEt4000(set);
  } else {
    video::SvgaState& s = vga_->svga();
    s.horizontal_high = set.horizontal_high;
    s.vertical_high = set.vertical_high;
    s.offset_high = set.offset_high;
  }
  vga_->svga().dot_clock_hz = set.dot_clock_hz;
  ProgramChipset(mode);
}

void VideoBios::LoadModePalette(const ModeInfo& mode) {
  if (vga_->ega()) {
    LoadEgaPalette(mode);
    return;
  }
  video::Dac& dac = vga_->dac();
  if (vga_->mcga()) {  // everything goes through the DAC
    dac.set_pel_mask(0xFF);
    for (int i = 0; i < 256; ++i) {
      std::array<uint8_t, 3> c = Default256Colour(i);
      dac.SetEntry(i, c[0], c[1], c[2]);
    }
    return;
  }
  uint8_t regs[16];
  std::memcpy(regs, kEgaDefaultPalette, 16);
  switch (mode.kind) {
    case ModeKind::kCga4:
      regs[1] = 0x3B, regs[2] = 0x3D, regs[3] = 0x3F;  // bright cyan, magenta, white
      break;
    case ModeKind::kCga2:
      // Pixel values other than 0 show in the same white.
      std::fill(regs + 1, regs + 16, 0x3F);
      break;
    case ModeKind::kVga256:
    case ModeKind::kPacked:
      // An identity palette passes both halves of an 8-bit pixel to the DAC unchanged.
      for (uint8_t i = 0; i < 16; ++i) regs[i] = i;
      break;
    default:
      if (mode.mono) {
        // Normal, bright and black cells of a monochrome display.
        std::fill(regs, regs + 16, 0x07);
        regs[0] = 0x00;
        std::fill(regs + 8, regs + 16, 0x3F);
        regs[8] = 0x38;
      } else if (mode.bits == 2) {  // 640x350 monochrome graphics: planes 0 and 2
        std::fill(regs, regs + 16, 0x00);
        regs[1] = 0x07, regs[4] = 0x07, regs[5] = 0x3F;
      } else if (mode.bits == 1) {
        std::fill(regs + 1, regs + 16, 0x3F);
      }
      break;
  }
  for (uint8_t i = 0; i < 16; ++i) WriteAttributeRegister(i, regs[i]);
  WriteAttributeRegister(0x11, 0x00);
  dac.set_pel_mask(0xFF);
  // The 256-colour and packed modes fill the whole DAC. Elsewhere a palette register holds six
  // bits and reaches entries 0-63, so the rest are set to black.
  bool wide = mode.kind == ModeKind::kVga256 || mode.kind == ModeKind::kPacked;
  for (int i = 0; i < 256; ++i) {
    std::array<uint8_t, 3> c = wide     ? Default256Colour(i)
                               : i < 64 ? EgaColour(i)
                                        : std::array<uint8_t, 3>{};
    dac.SetEntry(i, c[0], c[1], c[2]);
  }
}

// Glyphs are packed at height bytes each, the first one belonging to character first. Loading
// stops after character 255, and bytes missing from a short font are stored as zero.
void VideoBios::LoadFont(std::span<const uint8_t> glyphs, int height, int block, int first,
                         int count) {
  if (height <= 0) return;
  if (vga_->mcga()) {  // the character generator's own memory: two fonts of 16 rows
    auto& font = vga_->mcga_registers().font;
    for (int i = 0; i < count && first + i < 256; ++i)
      for (int row = 0; row < 16; ++row) {
        size_t at = size_t(i) * size_t(height) + size_t(row);
        // Bit 0 of the block picks one of the two fonts: row 0 of character 65 in block 1 goes to
        // (256 + 65) * 16 = 5136. Rows past the sixteenth are dropped.
        font[size_t(((block & 1) * 256 + first + i) * 16 + row)] =
            row < height && at < glyphs.size() ? glyphs[at] : 0;
      }
    vga_->MarkChanged();
    return;
  }
  uint32_t base = MapOffset(block);
  for (int i = 0; i < count && first + i < 256; ++i) {
    // A cell takes 32 bytes whatever the height, so character 41h starts 2080 bytes into its map.
    // The rows below the glyph are zeroed so that a taller font leaves nothing behind.
    uint32_t cell = base + uint32_t(first + i) * 32;
    for (int row = 0; row < 32; ++row) {
      size_t at = size_t(i) * size_t(height) + size_t(row);
      uint8_t v = row < height && at < glyphs.size() ? glyphs[at] : 0;
      vga_->SetPlaneByte(2, cell + uint32_t(row), v);
    }
  }
}

void VideoBios::ProgramCursorShape() {
  uint16_t shape = Bda16(bda::kCursorShape);
  uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
  int h = Bda8(bda::kCharHeight);
  // Scaling applies only when the caller gave lines of an 8-line cell and the real cell is taller;
  // a shape with an end line of 8 or more is taken literally.
  bool emulate = !(Bda8(bda::kVideoControl) & 0x01) && h > 8 && (start & 0x1F) < 8 && end < 8;
  auto map = [&](int line) { return line >= 6 ? h - (8 - line) - 1 : line * h / 8; };
  int s = start & 0x1F, e = end & 0x1F;
  if (emulate) s = map(s), e = map(e);
  // Bits 5 and 6 of the start byte equal to 01 hide the cursor, so shape 2000h switches it off.
  bool off = (start & 0x60) == 0x20;
  uint16_t crtc = vga_->crtc_port();
  vga_->Out(crtc, 0x0A);
  vga_->Out(uint16_t(crtc + 1), uint8_t((off ? 0x20 : 0) | (s & 0x1F)));
  vga_->Out(crtc, 0x0B);
  vga_->Out(uint16_t(crtc + 1), uint8_t(e & 0x1F));
}

}  // namespace pc::bios
