// Graphics-mode services of the video BIOS: pixels, characters drawn from the graphics font,
// reading a character back by its shape, and scrolling character rows.
#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {

// Pixels outside the mode, and all pixels in text modes, are dropped silently, so callers such as
// DrawGlyph need not clip. The page matters in planar modes; the CGA, 256-colour and packed
// branches ignore it.
void VideoBios::WritePixel(int x, int y, uint8_t colour, uint8_t page) {
  if (x < 0 || y < 0 || x >= mode_.width || y >= mode_.height || mode_.text()) return;
  if (!vga_) {
    CrtWritePixel(x, y, colour);
    return;
  }
  // Bit 7 asks for XOR in modes below 8 bits per pixel. In 256-colour modes it is part of the
  // colour and must stay.
  bool xor_mode = mode_.bits < 8 && (colour & 0x80);
  if (mode_.bits < 8) colour &= 0x7F;
  uint32_t line = uint32_t(y) * mode_.bytes_per_line();
  switch (mode_.kind) {
    case ModeKind::kCga4:
    case ModeKind::kCga2: {
      bool four = mode_.kind == ModeKind::kCga4;
      // Even lines start at 0 and odd lines at 2000h, with 80 bytes per line. In a four-colour
      // mode x=5, y=3 gives 2000h + 80 + 1 = 2051h, which is plane 1 at offset 2050h, with the
      // pixel in bits 5-4.
      uint32_t cpu =
          uint32_t(y & 1) * 0x2000 + uint32_t(y >> 1) * 80 + uint32_t(x) / (four ? 4 : 8);
      // The MCGA's memory is linear: every byte goes through the even/odd plane view.
      bool split = four || vga_->mcga();
      // In the split view the low address bit picks the plane and is cleared from the offset.
      // Otherwise the bytes lie one after another in plane 0.
      int plane = split ? int(cpu & 1) : 0;
      uint32_t off = split ? cpu & ~1u : cpu;
      int shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      uint8_t mask = uint8_t((four ? 3 : 1) << shift),
              v = uint8_t(((colour & (four ? 3 : 1)) << shift));
      uint8_t b = vga_->PlaneByte(plane, off);
      // v has no bits outside the mask, so both the XOR and the replacement leave the neighbouring
      // pixels in the byte alone.
      vga_->SetPlaneByte(plane, off, xor_mode ? uint8_t(b ^ v) : uint8_t((b & ~mask) | v));
      return;
    }
    case ModeKind::kPlanar: {
      uint32_t off = PageOffset(page) + line + uint32_t(x) / 8;
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (vga_->mcga()) {  // 640x480 two colours: a bit per pixel in linear memory
        uint8_t& b = vga_->vram()[off & 0xFFFF];
        b = xor_mode ? uint8_t(b ^ ((colour & 1) ? bit : 0))
                     : uint8_t((colour & 1) ? (b | bit) : (b & ~bit));
        vga_->MarkChanged();
        return;
      }
      // Bit p of the colour goes to plane p. A normal write must also clear the planes whose bit
      // is 0, while XOR leaves those planes as they are.
      for (int p = 0; p < 4; ++p) {
        bool on = colour & (1 << p);
        uint8_t b = vga_->PlaneByte(p, off);
        if (xor_mode)
          b = on ? uint8_t(b ^ bit) : b;
        else
          b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
        vga_->SetPlaneByte(p, off, b);
      }
      return;
    }
    case ModeKind::kVga256:
    case ModeKind::kPacked: {
      if (mode_.bits != 8) return;  // direct colour has no BIOS pixel service
      std::span<uint8_t> vram = vga_->vram();
      // Addresses video memory directly, independent of the bank window; the modulo keeps the
      // index inside the memory.
      uint32_t at = (line + uint32_t(x)) % uint32_t(vram.size());
      if (vram[at] != colour) vram[at] = colour, vga_->MarkChanged();
      return;
    }
    default:
      return;
  }
}

// Mirrors the address arithmetic of WritePixel, so a change to either layout must be made in both.
// Outside the mode and in text modes the result is 0, the same as background.
uint8_t VideoBios::ReadPixel(int x, int y, uint8_t page) const {
  if (x < 0 || y < 0 || x >= mode_.width || y >= mode_.height || mode_.text()) return 0;
  if (!vga_) return CrtReadPixel(x, y);
  uint32_t line = uint32_t(y) * mode_.bytes_per_line();
  switch (mode_.kind) {
    case ModeKind::kCga4:
    case ModeKind::kCga2: {
      bool four = mode_.kind == ModeKind::kCga4;
      uint32_t cpu =
          uint32_t(y & 1) * 0x2000 + uint32_t(y >> 1) * 80 + uint32_t(x) / (four ? 4 : 8);
      bool split = four || vga_->mcga();
      int plane = split ? int(cpu & 1) : 0;
      uint32_t off = split ? cpu & ~1u : cpu;
      int shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      return uint8_t((vga_->PlaneByte(plane, off) >> shift) & (four ? 3 : 1));
    }
    case ModeKind::kPlanar: {
      uint32_t off = PageOffset(page) + line + uint32_t(x) / 8;
      if (vga_->mcga()) return (vga_->vram()[off & 0xFFFF] >> (7 - (x & 7))) & 1;
      uint8_t v = 0;
      // Gathers one bit from each plane, plane 0 supplying bit 0 of the colour.
      for (int p = 0; p < 4; ++p)
        if (vga_->PlaneByte(p, off) & (0x80 >> (x & 7))) v |= uint8_t(1 << p);
      return v;
    }
    case ModeKind::kVga256:
    case ModeKind::kPacked: {
      std::span<const uint8_t> vram = vga_->vram();
      return mode_.bits == 8 ? vram[(line + uint32_t(x)) % uint32_t(vram.size())] : 0;
    }
    default:
      return 0;
  }
}

// A height of 0 or above 32 in the data area falls back to 8. MatchGlyph depends on this limit for
// its 32-byte cell buffer.
FarPtr VideoBios::GraphicsFont(int& height) const {
  height = Bda8(bda::kCharHeight);
  if (height <= 0 || height > 32) height = 8;
  return machine_.GetVector(0x43);
}

// Paints a cell of 8 by h pixels through WritePixel. A normal draw also sets the background pixels
// to 0; an XOR draw touches the ink alone, so drawing the same glyph twice restores the picture.
void VideoBios::DrawGlyph(int column, int row, uint8_t page, uint8_t ch, uint8_t colour) {
  int h;
  FarPtr font = GraphicsFont(h);
  // CGA modes take characters 128-255 from the table that vector 1Fh points at.
  if (h == 8 && ch >= 0x80 && (mode_.kind == ModeKind::kCga4 || mode_.kind == ModeKind::kCga2))
    font = machine_.GetVector(0x1F) + static_cast<uint16_t>(-(0x80 * 8));
  bool xor_mode = mode_.bits < 8 && (colour & 0x80);
  uint8_t ink = mode_.bits < 8 ? uint8_t(colour & 0x7F) : colour;
  for (int y = 0; y < h; ++y) {
    // The pointer from vector 1Fh was moved back by 400h bytes, so character 80h, at 80h * 8 =
    // 400h, reads that table's first byte.
    uint8_t bits = machine_.memory().Read8(font + static_cast<uint16_t>(ch * h + y));
    for (int x = 0; x < 8; ++x) {
      bool on = bits & (0x80 >> x);
      int px = column * 8 + x, py = row * h + y;
      if (xor_mode) {
        // Puts back the XOR flag that was stripped from ink, since WritePixel looks for it in bit
        // 7.
        if (on) WritePixel(px, py, uint8_t(ink | 0x80), page);
      } else {
        WritePixel(px, py, on ? ink : 0, page);
      }
    }
  }
}

// Turns the cell into one bit per pixel, counting any nonzero colour as ink, then compares it with
// the font from code 0 upwards. The lowest matching code wins, and 0 is returned when nothing
// matches.
uint8_t VideoBios::MatchGlyph(int column, int row, uint8_t page) const {
  int h;
  FarPtr font = GraphicsFont(h);
  uint8_t cell[32];
  for (int y = 0; y < h; ++y) {
    cell[y] = 0;
    for (int x = 0; x < 8; ++x)
      if (ReadPixel(column * 8 + x, row * h + y, page)) cell[y] |= uint8_t(0x80 >> x);
  }
  for (int c = 0; c < 256; ++c) {
    bool same = true;
    for (int y = 0; y < h && same; ++y)
      same = machine_.memory().Read8(font + static_cast<uint16_t>(c * h + y)) == cell[y];
    if (same) return uint8_t(c);
  }
  return 0;
}

// Takes character coordinates, both corners inclusive, and moves the area pixel by pixel. Scroll
// has already limited the corners and the line count.
void VideoBios::ScrollGraphics(int top, int left, int bottom, int right, int lines, bool up,
                               uint8_t colour) {
  int h;
  GraphicsFont(h);
  uint8_t page = Bda8(bda::kActivePage);
  int x0 = left * 8, x1 = right * 8 + 7;
  // With 8-line characters, rows 0-24 become y 0-199, and a scroll by one row shifts by 8 scan
  // lines.
  int y0 = top * h, y1 = bottom * h + h - 1, shift = lines * h;
  int height = y1 - y0 + 1;
  for (int i = 0; i < height; ++i) {
    // Scrolling up works from the top and scrolling down from the bottom, so a source line is read
    // before it is overwritten.
    int y = up ? y0 + i : y1 - i;
    int from = up ? y + shift : y - shift;
    // Lines whose source falls outside the area are filled. When the shift equals the height, that
    // is the whole area.
    bool blank = up ? from > y1 : from < y0;
    // Bit 7 is removed from the fill colour; in modes below 8 bits it would make WritePixel XOR
    // instead of overwrite.
    for (int x = x0; x <= x1; ++x)
      WritePixel(x, y, blank ? uint8_t(colour & 0x7F) : ReadPixel(x, from, page), page);
  }
}

}  // namespace pc::bios
