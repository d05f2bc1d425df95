// Text modes: character cells from planes 0 and 1, glyphs from the character maps in plane 2,
// attributes with blink or bright backgrounds, the hardware cursor, 9-dot cells with line
// graphics, and the text rows as character codes for the host.
#include <algorithm>

#include "pc/video/vga.h"

namespace pc::video {
namespace {

// Plane 2 offset of character map n (0-7): maps 0-3 every 16 KB, maps 4-7 8 KB after them.
constexpr uint32_t MapOffset(int n) {
  return (uint32_t(n & 3) << 14) | (uint32_t(n & 4) << 11);
}

}  // namespace

bool Vga::CursorPhaseOn() const {
  Timing t = CurrentTiming();
  uint64_t frames = DotsAt(machine_.clock().now(), t) / (t.dots_per_line * t.lines);
  return ((frames >> 3) & 1) == 0;
}

bool Vga::BlinkPhaseOn() const {
  Timing t = CurrentTiming();
  uint64_t frames = DotsAt(machine_.clock().now(), t) / (t.dots_per_line * t.lines);
  return ((frames >> 4) & 1) == 0;
}

void Vga::RenderText(const ScanLayout& l, const std::array<uint32_t, 16>& lut16, Frame& frame) {
  bool nine = l.char_dots == 9;
  int pan = attr_.pel_panning();
  int shift = nine ? (pan >= 8 ? 0 : pan + 1) : (pan & 7);
  bool cursor_on =
      !crtc_.cursor_off() && crtc_.cursor_start() <= crtc_.cursor_end() && CursorPhaseOn();
  bool blink = attr_.blink(), blink_on = BlinkPhaseOn();
  uint32_t cursor = crtc_.cursor_location();
  uint32_t map_a = MapOffset(seq_.map_a()), map_b = MapOffset(seq_.map_b());
  ForEachLine(l, [&](int y, uint32_t row_ma, int scan, bool split) {
    uint32_t* out = &frame.rgba[size_t(y) * size_t(l.width)];
    int x = -(split && attr_.pan_after_split_reset() ? 0 : shift);
    for (int k = 0; x < l.width; ++k) {
      uint32_t ma = row_ma + uint32_t(k);
      uint32_t a = PlaneAddress(ma, scan);
      uint8_t ch = PlaneByte(0, a), at = PlaneByte(1, a);
      uint32_t font = (at & 0x08) ? map_a : map_b;
      uint8_t bits = scan < 32 ? PlaneByte(2, font + uint32_t(ch) * 32 + uint32_t(scan)) : 0;
      int fg = at & 0x0F, bg = at >> 4;
      if (blink) {
        bg &= 7;
        if ((at & 0x80) && !blink_on) bits = 0;
      }
      if (attr_.mono_emulation() && (at & 0x77) == 0x01 && scan == crtc_.underline_row())
        bits = 0xFF;
      bool ninth = nine && attr_.line_graphics() && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
      if (cursor_on && ma == cursor && scan >= crtc_.cursor_start() && scan <= crtc_.cursor_end()) {
        bits = 0xFF;
        ninth = true;
      }
      uint32_t f = lut16[size_t(fg)], b = lut16[size_t(bg)];
      for (int i = 0; i < 8; ++i, ++x)
        if (x >= 0 && x < l.width) out[x] = (bits & (0x80 >> i)) ? f : b;
      if (nine) {
        if (x >= 0 && x < l.width) out[x] = ninth ? f : b;
        ++x;
      }
    }
  });
}

bool Vga::TextRows(std::vector<std::string>& rows) const {
  rows.clear();
  ScanLayout l = Layout();
  if (l.kind != ScanKind::kText) return false;
  int cell = crtc_.max_scan_line() + 1;
  int count = std::max(1, l.height / cell);
  for (int r = 0; r < count; ++r) {
    uint32_t row_ma = StartAddress() + uint32_t(r) * 2 * uint32_t(Offset());
    std::string row(size_t(l.chars), ' ');
    for (int k = 0; k < l.chars; ++k)
      row[size_t(k)] = char(PlaneByte(0, PlaneAddress(row_ma + uint32_t(k), 0)));
    rows.push_back(std::move(row));
  }
  return true;
}

bool Vga::BlinkVisible() const {
  if (attr_.graphics()) return false;
  ScanLayout l = Layout();
  int cell = crtc_.max_scan_line() + 1;
  int count = std::max(1, l.height / cell);
  uint32_t start = StartAddress(), step = 2 * uint32_t(Offset());
  uint32_t cursor = crtc_.cursor_location();
  if (!crtc_.cursor_off() && crtc_.cursor_start() <= crtc_.cursor_end() &&
      crtc_.cursor_start() < cell) {
    for (int r = 0; r < count; ++r) {
      uint32_t row = start + uint32_t(r) * step;
      if (cursor >= row && cursor < row + uint32_t(l.chars)) return true;
    }
  }
  if (!attr_.blink()) return false;
  for (int r = 0; r < count; ++r) {
    uint32_t row = start + uint32_t(r) * step;
    for (int k = 0; k < l.chars; ++k)
      if (PlaneByte(1, PlaneAddress(row + uint32_t(k), 0)) & 0x80) return true;
  }
  return false;
}

}  // namespace pc::video
