// The MCGA's picture: every mode goes through the DAC. Text cells and the CGA-compatible
// graphics modes come from the B800h half of memory (200-line modes are scanned twice and
// appear once in the frame), the 256-colour mode and the 640x480 two-colour mode from the
// start of memory, a byte per pixel or a bit per pixel. The start address counts words.
#include <algorithm>

#include "pc/video/vga.h"

namespace pc::video {
namespace {

constexpr uint8_t Level8(uint8_t six) {
  return uint8_t((six << 2) | (six >> 4));
}

struct McgaLayout {
  int width = 640, height = 400;
  int columns = 80, rows = 25, cell = 16;  // text only
};

McgaLayout LayoutOf(const McgaRegisters& m, const Crtc& c) {
  McgaLayout l;
  if (m.packed_256()) {
    l.width = 320, l.height = 200;
  } else if (m.linear_2()) {
    l.width = 640, l.height = 480;
  } else if (m.graphics()) {
    l.width = m.high_res() ? 640 : 320, l.height = 200;
  } else {
    // 6845 registers: 01h characters per row, 06h rows, 09h scan lines per row minus one.
    l.columns = std::clamp<int>(c.reg[0x01], 1, 80);
    l.rows = std::clamp<int>(c.reg[0x06] & 0x7F, 1, 60);
    l.cell = std::clamp<int>((c.reg[0x09] & 0x1F) + 1, 1, 16);
    l.width = l.columns * 8;
    l.height = l.rows * l.cell;
  }
  return l;
}

}  // namespace

void Vga::RenderMcga(Frame& frame) {
  const McgaRegisters& m = mcga_;
  McgaLayout l = LayoutOf(m, crtc_);
  frame.width = l.width;
  frame.height = l.height;
  frame.pixel_aspect = 3.0 * l.width / (4.0 * l.height);
  frame.rgba.assign(size_t(l.width) * size_t(l.height), PackRgba(0, 0, 0));
  if (!m.video_on()) return;
  std::array<uint32_t, 256> dac{};
  for (int i = 0; i < 256; ++i) {
    const auto& e = dac_.entry(i & dac_.pel_mask());
    dac[size_t(i)] = PackRgba(Level8(e[0]), Level8(e[1]), Level8(e[2]));
  }
  const uint8_t* mem = vram_.data();
  const uint32_t start = crtc_.start_address() * 2;
  auto put = [&](int x, int y, uint32_t colour) {
    frame.rgba[size_t(y) * size_t(l.width) + size_t(x)] = colour;
  };
  uint8_t select = m.colour_select & 0x0F;
  if (m.packed_256()) {
    for (int y = 0; y < l.height; ++y)
      for (int x = 0; x < l.width; ++x)
        put(x, y, dac[mem[(start + uint32_t(y * 320 + x)) & 0xFFFF]]);
    return;
  }
  if (m.linear_2()) {
    for (int y = 0; y < l.height; ++y)
      for (int x = 0; x < l.width; ++x) {
        uint8_t b = mem[(start + uint32_t(y * 80 + x / 8)) & 0xFFFF];
        put(x, y, dac[(b & (0x80 >> (x & 7))) ? select : 0]);
      }
    return;
  }
  if (m.graphics()) {
    // Colours 1-3 of the four-colour mode: green, red, brown or cyan, magenta, white (cyan,
    // red, white with the colour burst off), bright with the intensity bit.
    static constexpr uint8_t kPalettes[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
    const uint8_t* p = kPalettes[m.burst_off() ? 2 : (m.colour_select & 0x20) ? 1 : 0];
    uint8_t bright = (m.colour_select & 0x10) ? 8 : 0;
    const uint8_t four[4] = {select, uint8_t(p[0] + bright), uint8_t(p[1] + bright),
                             uint8_t(p[2] + bright)};
    for (int y = 0; y < l.height; ++y) {
      uint32_t row = kMcgaCgaBase + uint32_t(y & 1) * 0x2000;
      uint32_t line = start + uint32_t(y >> 1) * 80;
      for (int x = 0; x < l.width; ++x) {
        if (m.high_res()) {
          uint8_t b = mem[row + ((line + uint32_t(x / 8)) & 0x1FFF)];
          put(x, y, dac[(b & (0x80 >> (x & 7))) ? select : 0]);
        } else {
          uint8_t b = mem[row + ((line + uint32_t(x / 4)) & 0x1FFF)];
          put(x, y, dac[four[(b >> (6 - 2 * (x & 3))) & 3]]);
        }
      }
    }
    return;
  }
  // Text: the cursor shows on the rows from register 0Ah to 0Bh unless 0Ah bits 5-6 are 01.
  int cursor_start = crtc_.reg[0x0A] & 0x1F, cursor_end = crtc_.reg[0x0B] & 0x1F;
  bool cursor_on = (crtc_.reg[0x0A] & 0x60) != 0x20;
  uint32_t cursor = crtc_.cursor_location();
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.columns; ++c) {
      uint32_t cell = crtc_.start_address() + uint32_t(r * l.columns + c);
      uint32_t at_cell = kMcgaCgaBase + ((cell * 2) & 0x7FFF);
      uint8_t ch = mem[at_cell], at = mem[at_cell + 1];
      int font = (at & 0x08) ? (m.cg_control >> 1) & 1 : m.cg_control & 1;
      uint8_t fg = at & 0x0F, bg = at >> 4;
      if (m.blink()) bg &= 7;
      for (int s = 0; s < l.cell; ++s) {
        uint8_t bits = m.font[size_t((font * 256 + ch) * 16 + s)];
        if (cursor_on && cell == cursor && s >= cursor_start && s <= cursor_end) bits = 0xFF;
        for (int i = 0; i < 8; ++i)
          put(c * 8 + i, r * l.cell + s, dac[(bits & (0x80 >> i)) ? fg : bg]);
      }
    }
  }
}

bool Vga::McgaTextRows(std::vector<std::string>& rows) const {
  rows.clear();
  if (mcga_.graphics() || mcga_.packed_256() || mcga_.linear_2()) return false;
  McgaLayout l = LayoutOf(mcga_, crtc_);
  for (int r = 0; r < l.rows; ++r) {
    std::string row(size_t(l.columns), ' ');
    for (int c = 0; c < l.columns; ++c) {
      uint32_t cell = crtc_.start_address() + uint32_t(r * l.columns + c);
      row[size_t(c)] = char(vram_[kMcgaCgaBase + ((cell * 2) & 0x7FFF)]);
    }
    rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace pc::video
