// How the CRT controller scans display memory in the current mode: the shape of the frame
// the renderer makes and the kind of pixels it reads.
#pragma once

#include <cstdint>
#include <functional>

namespace pc::video {

enum class ScanKind {
  kText,    // character and attribute in planes 0 and 1, glyphs in plane 2
  kPlanar,  // one bit per plane per pixel, eight pixels per character clock
  kCga,     // two bits per pixel from the even and odd bytes (CGA 4-colour layout)
  kPacked,  // whole bytes per pixel: 256 colours, or direct colour through a HiColor DAC
};

struct ScanLayout {
  ScanKind kind = ScanKind::kText;
  int chars = 80;                 // character clocks per line
  int char_dots = 9;              // text cell width
  int physical_lines = 400;       // scan lines the display shows
  int repeat = 1;                 // scan lines per frame row (line doubling)
  int width = 720, height = 400;  // the frame
  int bytes_per_pixel = 1;        // kPacked only
};

// How the CRT controller turns its memory address counter into a plane offset: shifted in
// word mode (with bit 13 or 15 moved to bit 0), and with row scan bits in address bits 13
// and 14 for the CGA and Hercules interleaves.
struct AddressMode {
  bool word = false;
  int wrap_shift = 13;
  bool cga = false, hercules = false;

  // The bits the row scan counter forces on every address of a line.
  uint32_t keep(int) const { return ~((cga ? 0x2000u : 0) | (hercules ? 0x4000u : 0)); }
  uint32_t force(int scan) const {
    return (cga ? uint32_t(scan & 1) << 13 : 0) | (hercules ? uint32_t((scan >> 1) & 1) << 14 : 0);
  }
  uint32_t Shifted(uint32_t ma) const { return word ? (ma << 1) | ((ma >> wrap_shift) & 1) : ma; }
  uint32_t At(uint32_t ma, int scan) const { return (Shifted(ma) & keep(scan)) | force(scan); }
};

// Called for each frame row with the CRT controller's memory address at the start of the
// row's scan line, its row scan counter, and whether the line compare split has happened.
using LineFn = std::function<void(int y, uint32_t row_ma, int scan, bool split)>;

}  // namespace pc::video
