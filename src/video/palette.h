// Everything that maps colour numbers to visible colours: the palette registers (and their
// copy), the CGA palette and background, the VGA colour table, the default palettes of the
// modes, the palettes pictures carry, and the text-mode blink switch.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

class VideoHardware;
class DisplayDetection;
class DrawingSurface;
class NearHeap;

class Palette {
 public:
  Palette(VideoHardware& hw, DisplayDetection& detection, DrawingSurface& surface, NearHeap& heap);

  // --- the register copy (registers 0 to 15 and the overscan as the 17th) ---------------
  void WritePaletteRegisters();
  void SetPaletteRegister(uint8_t reg, uint8_t value);
  void SetIdentityPalette();
  void SetEgaDefaultPalette();
  void SetModeDefaultRegisters();
  std::array<uint8_t, 17>& registers() { return registers_; }

  // --- CGA palette, background, blink ---------------------------------------------------
  void SetCgaPalette(uint8_t number);
  void SetBackground(uint8_t colour);
  void SetBlink(bool on);
  uint8_t cga_palette() const { return cga_palette_; }

  // --- the VGA colour table (6-bit triples), synchronised with the retrace --------------
  void LoadDefaultDac();
  void LoadDac(const uint8_t* triples, uint16_t first, uint16_t count);
  void ReadDac(uint8_t* triples, uint16_t first, uint16_t count);

  // Register form (EGA-style registers, levels 0-3) or DAC form (6-bit components).
  bool UsesPaletteRegisters() const;

 private:
  void WaitRetraceStart();

  VideoHardware& hw_;
  DisplayDetection& detection_;
  DrawingSurface& surface_;
  NearHeap& heap_;
  std::array<uint8_t, 17> registers_{};
  uint8_t cga_palette_ = 2;
};

}  // namespace kesto
