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
  // On an 8086 or 8088 the colour table takes 64 entries per retrace instead of 128.
  void set_cpu_8086(bool on) { cpu_8086_ = on; }

  // --- colour entries in the mode's form (palette_entries.cpp) ---------------------------
  // `count` triples from entry `first`: in register form levels become the registers' bits
  // (then all registers are written), in DAC form 6-bit components go to the colour table.
  void SetEntriesRgb(const uint8_t* triples, uint16_t first, uint16_t count);
  // The reverse: levels from the register copy, or the colour table's components.
  void ReadEntriesRgb(uint8_t* triples, uint16_t first, uint16_t count);
  // The mode's default palette.
  void ResetPalette();
  // The colour number of red, green and blue in the current mode (see rgb_colour.h).
  uint32_t RgbToColour(int32_t r, int32_t g, int32_t b) const;

  // --- the palettes pictures carry (image_palette.cpp) -----------------------------------
  // Shows the palette of the image record `image` (a near block), converting the palette
  // block to the mode's form where the mode needs another (the image keeps the converted
  // block, so the next use in the same mode takes it directly). No palette: nothing.
  void ApplyImagePalette(uint16_t image);

 private:
  void WaitRetraceStart();
  bool AnalogMode() const;  // I, M, Q, V on an analog display
  void ApplyRegisterValues(uint16_t image, uint16_t block);
  void ApplyTriples(uint16_t image, const uint8_t* triples);
  uint16_t ReplaceImagePalette(uint16_t image, uint16_t kind, const uint8_t* bytes, uint16_t size);

  VideoHardware& hw_;
  DisplayDetection& detection_;
  DrawingSurface& surface_;
  NearHeap& heap_;
  std::array<uint8_t, 17> registers_{};
  uint8_t cga_palette_ = 2;
  bool cpu_8086_ = false;
};

}  // namespace kesto
