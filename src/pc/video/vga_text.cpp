// Text modes: character cells from planes 0 and 1, glyphs from the character maps in plane 2,
// attributes with blink or bright backgrounds, the hardware cursor, 9-dot cells with line
// graphics, and the text rows as character codes for the host.
#include <algorithm>

#include "pc/video/vga.h"

namespace pc::video {
namespace {

// Plane 2 offset of character map n (0-7): maps 0-3 every 16 KB, maps 4-7 8 KB after them.
constexpr uint32_t MapOffset(int n) {
  // Bits 0 and 1 of n choose the 16 KB step and bit 2 adds 8 KB: n = 5 gives 4000h | 2000h =
  // 6000h.
  return (uint32_t(n & 3) << 14) | (uint32_t(n & 4) << 11);
}

// One cell row: bit (kDots - 1 - i) of `bits` chooses foreground for pixel i.
template <int kDots>
inline void PutCell(uint32_t* __restrict out, uint32_t bits, uint32_t background, uint32_t diff) {
#pragma GCC unroll 9
  // The negated bit is either all ones or zero, and `diff` is foreground XOR background, so the
  // XOR yields one colour or the other without a branch per pixel.
  for (int i = 0; i < kDots; ++i)
    out[i] = background ^ (diff & (0u - ((bits >> (kDots - 1 - i)) & 1)));
}

}  // namespace

// The phase is worked out from the machine clock rather than stored: bit 3 of the frame count
// keeps the cursor on for 8 frames, then off for 8.
bool Vga::CursorPhaseOn() const {
  Timing t = CurrentTiming();
  uint64_t frames = DotsAt(machine_.clock().now(), t) / (t.dots_per_line * t.lines);
  return ((frames >> 3) & 1) == 0;
}

bool Vga::BlinkPhaseOn() const {
  Timing t = CurrentTiming();
  uint64_t frames = DotsAt(machine_.clock().now(), t) / (t.dots_per_line * t.lines);
  // Bit 4 makes characters blink at half the cursor's rate, 16 frames shown and 16 hidden.
  return ((frames >> 4) & 1) == 0;
}

// The phases, cursor address and font maps are read once here, so all lines of a frame agree on
// them; RenderTextLine then takes them from `st`.
void Vga::RenderText(const ScanLayout& l, const std::array<uint32_t, 16>& lut16, Frame& frame) {
  bool nine = l.char_dots == 9;
  int pan = attr_.pel_panning();
  // In 9-dot cells a panning value of 8 or more means no shift and smaller ones shift by one more
  // than their value: 0 gives 1, 7 gives 8. In 8-dot cells the low three bits are the shift
  // itself.
  int shift = nine ? (pan >= 8 ? 0 : pan + 1) : (pan & 7);
  bool cursor_on =
      !crtc_.cursor_off() && crtc_.cursor_start() <= crtc_.cursor_end() && CursorPhaseOn();
  bool blink = attr_.blink(), blink_on = BlinkPhaseOn();
  uint32_t cursor = crtc_.cursor_location();
  uint32_t map_a = MapOffset(seq_.map_a()), map_b = MapOffset(seq_.map_b());
  TextLineState st;
  st.nine = nine;
  st.shift = shift;
  st.cursor_on = cursor_on;
  st.blink = blink;
  st.blink_on = blink_on;
  st.cursor = cursor;
  st.map_a = map_a;
  st.map_b = map_b;
  ForEachLine(l, [&](int y, uint32_t row_ma, int scan, bool split) {
    RenderTextLine(l, st, lut16, row_ma, scan, split, &frame.rgba[size_t(y) * size_t(l.width)]);
  });
}

void Vga::RenderTextLine(const ScanLayout& l, const TextLineState& st,
                         const std::array<uint32_t, 16>& lut16, uint32_t row_ma, int scan,
                         bool split, uint32_t* __restrict out) const {
  const AddressMode am = CurrentAddressMode();
  // Both masks are cut to the plane size, so the address built from them below cannot leave the
  // plane.
  const uint32_t keep = am.keep(scan) & plane_mask(), force = am.force(scan) & plane_mask();
  const uint8_t* vram = vram_.data();
  const bool cursor_row =
      st.cursor_on && scan >= crtc_.cursor_start() && scan <= crtc_.cursor_end();
  const bool mono = attr_.mono_emulation(), graphics_chars = st.nine && attr_.line_graphics();
  const bool underline_row = mono && scan == crtc_.underline_row();
  const int cell = l.char_dots, width = l.width;
  const uint32_t glyph_row = uint32_t(scan & 31);
  // Panning starts the first cell left of the frame, and the loop adds cells until the right edge
  // is covered. With width 720, 9-dot cells and a shift of 3, x runs from -3 to 717, which is 81
  // cells. Below the split the shift may be dropped.
  int x = -(split && attr_.pan_after_split_reset() ? 0 : st.shift);
  for (uint32_t ma = row_ma; x < width; ++ma, x += cell) {
    // The planes are interleaved byte by byte, so the plane offset times four finds plane 0
    // (character), the next byte is plane 1 (attribute), and index 2 is plane 2 (glyphs).
    size_t a = size_t((am.Shifted(ma) & keep) | force) << 2;
    uint8_t ch = vram[a], at = vram[a + 1];
    uint32_t font = (at & 0x08) ? st.map_a : st.map_b;
    // Each glyph takes 32 bytes: row 5 of character 41h lies at 825h in its map. Rows past 31 have
    // no glyph data and come out blank.
    uint32_t bits =
        scan < 32 ? vram[(size_t((font + uint32_t(ch) * 32 + glyph_row) & plane_mask()) << 2) | 2]
                  : 0;
    uint32_t fg = at & 0x0F, bg = at >> 4;
    if (st.blink) {
      // With blinking enabled, attribute bit 7 is the blink flag, so it must not reach the
      // background colour. In the off phase the cleared bits leave plain background.
      bg &= 7;
      if ((at & 0x80) && !st.blink_on) bits = 0;
    }
    // The mask ignores the intensity and blink bits, so 09h and 81h are underlined like 01h.
    // Coming after the blink test, the underline stays lit in the off phase.
    if (underline_row && (at & 0x77) == 0x01) bits = 0xFF;
    // The ninth dot repeats the eighth for the line-drawing characters C0h-DFh.
    bits <<= 1;
    if (graphics_chars && ch >= 0xC0 && ch <= 0xDF) bits |= (bits >> 1) & 1;
    // The cursor is compared with the unshifted address counter, not the plane offset. It is
    // applied last, so it covers blinked-out characters and the ninth dot too.
    if (cursor_row && ma == st.cursor) bits = 0x1FF;
    if (!st.nine) bits >>= 1;
    uint32_t f = lut16[fg], b = lut16[bg], d = f ^ b;
    // Cells wholly inside the frame take the fixed-width path; those cut by the left or right edge
    // are clipped pixel by pixel.
    if (x >= 0 && x + cell <= width) {
      if (st.nine)
        PutCell<9>(out + x, bits, b, d);
      else
        PutCell<8>(out + x, bits, b, d);
    } else {
      for (int i = 0; i < cell; ++i)
        if (x + i >= 0 && x + i < width)
          out[x + i] = b ^ (d & (0u - ((bits >> (cell - 1 - i)) & 1)));
    }
  }
}

bool Vga::TextRows(std::vector<std::string>& rows) const {
  if (mcga()) return McgaTextRows(rows);
  rows.clear();
  ScanLayout l = Layout();
  if (l.kind != ScanKind::kText) return false;
  int cell = crtc_.max_scan_line() + 1;
  // With 400 lines and 16-line cells this gives 25 rows; a frame shorter than one cell still
  // counts as one.
  int count = std::max(1, l.height / cell);
  for (int r = 0; r < count; ++r) {
    // The row step is twice the offset register: a value of 40 moves on by 80 character addresses.
    uint32_t row_ma = StartAddress() + uint32_t(r) * 2 * uint32_t(Offset());
    std::string row(size_t(l.chars), ' ');
    for (int k = 0; k < l.chars; ++k)
      row[size_t(k)] = char(PlaneByte(0, PlaneAddress(row_ma + uint32_t(k), 0)));
    rows.push_back(std::move(row));
  }
  return true;
}

bool Vga::BlinkVisible() const {
  // The MCGA's cursor and blinking characters are drawn steady.
  if (attr_.graphics() || mcga()) return false;
  ScanLayout l = Layout();
  int cell = crtc_.max_scan_line() + 1;
  int count = std::max(1, l.height / cell);
  uint32_t start = StartAddress(), step = 2 * uint32_t(Offset());
  uint32_t cursor = crtc_.cursor_location();
  if (!crtc_.cursor_off() && crtc_.cursor_start() <= crtc_.cursor_end() &&
      crtc_.cursor_start() < cell) {
    for (int r = 0; r < count; ++r) {
      uint32_t row = start + uint32_t(r) * step;
      // A cursor parked between the last shown column and the start of the next row is not visible
      // and does not count.
      if (cursor >= row && cursor < row + uint32_t(l.chars)) return true;
    }
  }
  // Without blinking, attribute bit 7 selects a bright background, so the scan of the attributes
  // below would give false hits.
  if (!attr_.blink()) return false;
  for (int r = 0; r < count; ++r) {
    uint32_t row = start + uint32_t(r) * step;
    for (int k = 0; k < l.chars; ++k)
      if (PlaneByte(1, PlaneAddress(row + uint32_t(k), 0)) & 0x80) return true;
  }
  return false;
}

}  // namespace pc::video
