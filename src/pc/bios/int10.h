// The video BIOS: int 10h for the VGA (modes, cursor, scrolling, characters, pixels, palette,
// fonts, configuration and state), the VBE functions 4Fxxh when the profile has a VESA BIOS,
// the ET4000's HiColor functions, and the ROM it answers from (C000h: identification, fonts,
// parameter tables; F000:FA6E: the 8x8 font's first half). On the machines with a 6845-based
// card (CGA, MDA, Hercules, InColor, PCjr, Tandy, AT&T, Toshiba) the same core serves the
// cursor, text and pixel functions, and the modes, palette and page functions of those cards
// come from their own table (int10_crt*.cpp); there is no video ROM at C000h then.
#pragma once

#include <cstdint>
#include <set>
#include <span>

#include "pc/bios/int10_modes.h"
#include "pc/far_ptr.h"
#include "pc/profile.h"
#include "pc/regs.h"

namespace pc {
class Machine;
namespace video {
class Vga;
}
}  // namespace pc

namespace pc::bios {

struct CrtMode;

class VideoBios {
 public:
  // `vga` is null on the machines with a 6845-based card.
  VideoBios(pc::Machine& machine, video::Vga* vga, const Profile& profile);

  // The int 10h service.
  void Int10(Regs& r);

  // The mode now set.
  const ModeInfo& mode() const { return mode_; }
  // The VBE window function (far-callable: BH=0 set / 1 get, BL window, DX position).
  FarPtr window_function() const { return window_function_; }

 private:
  // --- ROM ------------------------------------------------------------------------------
  void BuildRom();
  // --- modes (int10_mode_set.cpp) -------------------------------------------------------
  const ModeInfo* FindBiosMode(uint8_t number) const;
  const ModeInfo* FindVbeMode(uint16_t number) const;
  void SetBiosMode(Regs& r);
  // Programs the hardware for `mode`; `bda_mode` is stored at 0040:0049.
  void ApplyMode(const ModeInfo& mode, bool clear, uint8_t bda_mode);
  void ProgramRegisters(const ModeInfo& mode);
  void LoadModePalette(const ModeInfo& mode);
  void LoadFont(std::span<const uint8_t> glyphs, int height, int block, int first, int count);
  void ProgramCursorShape();
  // --- the EGA's and the MCGA's own parts (int10_ega.cpp, int10_mcga.cpp) -----------------
  bool ModeAllowed(uint8_t number) const;
  void LoadEgaPalette(const ModeInfo& mode);
  // Copies the palette registers into the dynamic save area when the save pointer table at
  // 0040:00A8 names one.
  void SaveDynamicPalette();
  void EgaInformation(Regs& r);
  void ProgramMcga(const ModeInfo& mode);
  void McgaDisplayCombination(Regs& r);
  // --- text and cursor (int10_text.cpp) -------------------------------------------------
  void SetCursorShape(uint8_t start, uint8_t end);
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  void ProgramCursorPosition();
  void SelectPage(uint8_t page);
  void Scroll(Regs& r, bool up);
  void ReadCharacter(Regs& r);
  void WriteCharacters(Regs& r, bool with_attribute);
  void Teletype(uint8_t ch, uint8_t colour);
  void ScrollPageUp(uint8_t page, int column);
  void WriteString(Regs& r);
  void PutCell(uint8_t page, int column, int row, uint8_t ch, uint8_t attr, bool with_attr);
  uint32_t PageOffset(uint8_t page) const;
  // --- graphics (int10_pixels.cpp) ------------------------------------------------------
  void WritePixel(int x, int y, uint8_t colour, uint8_t page);
  uint8_t ReadPixel(int x, int y, uint8_t page) const;
  void DrawGlyph(int column, int row, uint8_t page, uint8_t ch, uint8_t colour);
  uint8_t MatchGlyph(int column, int row, uint8_t page) const;
  void ScrollGraphics(int top, int left, int bottom, int right, int lines, bool up, uint8_t colour);
  FarPtr GraphicsFont(int& height) const;
  // --- palette (int10_palette.cpp) ------------------------------------------------------
  void Palette(Regs& r);
  void CgaPalette(Regs& r);
  void WriteAttributeRegister(uint8_t index, uint8_t value);
  // A CGA colour number as the palette register value that shows it.
  uint8_t IrgbToRegister(uint8_t irgb) const;
  uint8_t ReadAttributeRegister(uint8_t index);
  // --- fonts, configuration and state (int10_info.cpp) ----------------------------------
  void Fonts(Regs& r);
  void SetTextRows(int char_height);
  void AlternateSelect(Regs& r);
  void DisplayCombination(Regs& r);
  void StateInformation(Regs& r);
  // --- VBE (int10_vbe.cpp) ----------------------------------------------------------------
  void Vbe(Regs& r);
  bool SetVbeMode(uint16_t number);
  void VbeModeInformation(uint16_t number, FarPtr buffer) const;
  void SetWindow(int window, uint32_t position);
  void WindowFunction(Regs& r);
  // --- chipset BIOS functions (int10_chipset.cpp) --------------------------------------
  // The chipset's extended mode `number` when the memory fitted holds it, else null.
  const ModeInfo* FindChipsetMode(uint16_t number) const;
  bool VendorFunction(Regs& r);  // false: not a function of this card's BIOS
  void SetChipsetMode(Regs& r, uint8_t number);
  void ProgramChipset(const ModeInfo& mode);
  // --- ET4000 (int10_et4000.cpp) -------------------------------------------------------
  void Et4000Function(Regs& r);
  void ProgramEt4000(const RegisterSet& set);

  // --- the 6845-based cards (int10_crt.cpp, int10_crt_modes.cpp) --------------------------
  // Handles the functions that differ on these cards; false for the shared ones.
  bool CrtService(Regs& r);
  void InitCrt();
  void SetCrtMode(uint8_t number, bool clear);
  void CrtPalette(Regs& r);
  void PcjrPalette(Regs& r);
  void PcjrPages(Regs& r);
  void WriteGateArray(uint8_t index, uint8_t value);
  void CrtWritePixel(int x, int y, uint8_t colour);
  uint8_t CrtReadPixel(int x, int y) const;
  uint32_t CrtPixelAddress(int x, int y, int& shift) const;
  // Bytes of display memory the text pages of the 6845 card's mode can use.
  uint32_t CrtPageMemory() const;

  // --- shared access to the card -------------------------------------------------------------
  // Byte `offset` of the text page area (even offsets characters, odd ones attributes).
  uint8_t CellByte(uint32_t offset) const;
  void SetCellByte(uint32_t offset, uint8_t value);
  uint16_t CrtcPort() const;
  void CrtcWrite(uint8_t index, uint8_t value);

  uint8_t Bda8(uint16_t offset) const;
  uint16_t Bda16(uint16_t offset) const;
  void SetBda8(uint16_t offset, uint8_t v);
  void SetBda16(uint16_t offset, uint16_t v);
  void ReportUnsupported(const Regs& r);
  bool PaletteFunctionPresent(uint8_t function) const;

  pc::Machine& machine_;
  video::Vga* vga_;
  const CrtMode* crt_mode_ = nullptr;  // the 6845 card's mode now set
  Profile profile_;
  // Where the video BIOS's tables and fonts stand: the adapter ROM at C000h, or on the MCGA,
  // whose BIOS is part of the system ROM, the system ROM's lower half.
  uint16_t rom_segment_ = 0xC000;
  ModeInfo mode_{};
  uint16_t vbe_mode_ = 0x03;  // what 4F03h reports: a VBE number or the BIOS mode
  uint32_t window_position_ = 0;
  FarPtr window_function_{};
  // ROM addresses
  FarPtr font8_{}, font8_upper_{}, font14_{}, font16_{};
  FarPtr static_table_{}, save_table_{}, parameter_table_{};
  FarPtr oem_string_{}, vbe_mode_list_{};
  std::set<uint16_t> reported_;  // AX values already reported as unsupported
};

}  // namespace pc::bios
