// Colour entries in the form the current mode uses (register levels or colour-table
// components), the default palette of each mode, and the colour numbers of red, green, blue.
#include "video/colour_conversion.h"
#include "video/display_detection.h"
#include "video/palette.h"
#include "video/rgb_colour.h"
#include "video/surface.h"

namespace kesto {

// Moves colours between byte triples and the form the current mode uses, with UsesPaletteRegisters
// choosing between the register copy and the colour table. SetEntriesRgb and ReadEntriesRgb make
// the same choice, so what one reads the other can write back. ResetPalette goes through the
// palette's other setters to restore a mode's defaults.
void Palette::SetEntriesRgb(const uint8_t* triples, uint16_t first, uint16_t count) {
  if (count == 0) return;
  if (!UsesPaletteRegisters()) {
    LoadDac(triples, first, count);
    return;
  }
  // register 16 is the overscan; there is nothing past it
  for (uint32_t i = 0; i < count && first + i < registers_.size(); ++i) {
    const uint8_t* t = triples + i * 3;
    registers_[first + i] = LevelsTo64(Rgb{t[0], t[1], t[2]});
  }
  WritePaletteRegisters();
}

void Palette::ReadEntriesRgb(uint8_t* triples, uint16_t first, uint16_t count) {
  if (count == 0) return;
  if (!UsesPaletteRegisters()) {
    ReadDac(triples, first, count);
    return;
  }
  // Entries past the register copy read as black, so the caller's buffer is filled for the whole
  // count.
  for (uint32_t i = 0; i < count; ++i) {
    const Rgb levels =
        first + i < registers_.size() ? LevelsOf64(registers_[first + i]) : Rgb{0, 0, 0};
    for (int c = 0; c < 3; ++c) triples[i * 3 + c] = levels[c];
  }
}

void Palette::ResetPalette() {
  // This test precedes the one on the name, so 256-colour modes with two-character names are reset
  // too.
  if (surface_.max_colour == 255) {
    LoadDefaultDac();
    return;
  }
  const ModeName mode = surface_.current_mode;
  if (SecondChar(mode) != 0) return;
  switch (FirstChar(mode)) {
    case 'A':
    case 'F':
      SetCgaPalette(2);
      SetBackground(0);
      break;
    case 'C':
      SetBackground(7);
      break;
    case 'B':
    case 'D':
    case 'G':
    case 'J':
    case 'N':
      SetModeDefaultRegisters();
      break;
    case 'I':
    case 'M':
    case 'Q':
    case 'V':
      SetModeDefaultRegisters();
      // On an analog display the registers select entries of the colour table, so both need their
      // defaults.
      if (detection_.adapter().analog) LoadDefaultDac();
      break;
    default:
      break;
  }
}

uint32_t Palette::RgbToColour(int32_t r, int32_t g, int32_t b) const {
  return kesto::RgbToColour(surface_.current_mode, r, g, b);
}

bool Palette::AnalogMode() const {
  const ModeName mode = surface_.current_mode;
  if (SecondChar(mode) != 0 || !detection_.adapter().analog) return false;
  const char c = FirstChar(mode);
  return c == 'I' || c == 'M' || c == 'Q' || c == 'V';
}

}  // namespace kesto
