// The VGA's picture: scans display memory the way the CRT controller does (start address,
// offset, scan line doubling, CGA interleave, line compare, pel panning) and turns each
// character clock's plane bytes into pixels through the attribute controller and the DAC.
// Lines that the hardware only repeats (double scanning) appear once in the frame.
#include <algorithm>
#include <array>
#include <cstring>

#include "pc/video/vga.h"
#include "pc/video/vga_scan.h"

namespace pc::video {
namespace {

// For a plane byte, bit 4*i set where pixel i (from the left) has its bit set.
constexpr std::array<uint32_t, 256> kSpread = [] {
  std::array<uint32_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & (0x80 >> i)) t[size_t(b)] |= 1u << (4 * i);
  return t;
}();

constexpr uint8_t Level8(uint8_t six) {
  return uint8_t((six << 2) | (six >> 4));
}
constexpr uint8_t Five8(uint32_t five) {
  return uint8_t((five << 3) | (five >> 2));
}
constexpr uint8_t Six8(uint32_t six) {
  return uint8_t((six << 2) | (six >> 4));
}

// Halves of a direct-colour pixel: low[b0] | high[b1] is the RGBA value of b1:b0.
struct DirectTables {
  std::array<uint32_t, 256> low{}, high{};
};
constexpr DirectTables MakeDirect(bool sixteen) {
  DirectTables t;
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t lo = b, hi = b << 8;
    auto pack = [&](uint32_t v) {
      uint32_t r = sixteen ? v >> 11 : (v >> 10) & 31;
      uint32_t g = sixteen ? (v >> 5) & 63 : (v >> 5) & 31;
      uint32_t blue = v & 31;
      return PackRgba(Five8(r), sixteen ? Six8(g) : Five8(g), Five8(blue));
    };
    // The expansion of each component takes its bits from one byte or the other, so the two
    // halves combine by OR; alpha comes with the high half.
    t.low[b] = pack(lo) & 0x00FFFFFFu & ~pack(0);
    t.high[b] = pack(hi);
  }
  return t;
}
constexpr DirectTables kDirect15 = MakeDirect(false);
constexpr DirectTables kDirect16 = MakeDirect(true);

}  // namespace

ScanLayout Vga::Layout() const {
  ScanLayout l;
  l.chars = std::clamp(DisplayEnd(), 1, 1024);
  l.physical_lines = std::clamp(VerticalDisplayEnd(), 1, 2048);
  l.char_dots = seq_.eight_dot() ? 8 : 9;
  bool graphics = attr_.graphics();
  if (!graphics) {
    l.kind = ScanKind::kText;
    l.width = l.chars * l.char_dots;
  } else if (gc_.shift_256()) {
    l.kind = ScanKind::kPacked;
    l.bytes_per_pixel = std::max(1, dac_.direct_bytes());
    l.width = l.chars * 8 / (attr_.pixel_double() ? 2 : 1) / l.bytes_per_pixel;
  } else {
    l.kind = gc_.shift_interleave() ? ScanKind::kCga : ScanKind::kPlanar;
    l.width = l.chars * 8;
  }
  l.width = std::clamp(l.width, 1, 2048);
  int rows = crtc_.max_scan_line() + 1;
  l.repeat = crtc_.double_scan() ? 2 : 1;
  if (graphics) {
    int ways = crtc_.cga_interleave() ? (crtc_.hercules_interleave() ? 4 : 2) : 1;
    if (rows > ways && rows % ways == 0) l.repeat *= rows / ways;
  }
  l.height = std::max(1, l.physical_lines / l.repeat);
  return l;
}

AddressMode Vga::CurrentAddressMode() const {
  AddressMode m;
  m.word = !crtc_.byte_mode() && !crtc_.doubleword();
  m.wrap_shift = crtc_.address_wrap_15() ? 15 : 13;
  m.cga = crtc_.cga_interleave();
  m.hercules = crtc_.hercules_interleave();
  return m;
}

uint32_t Vga::PlaneAddress(uint32_t ma, int scan) const {
  return CurrentAddressMode().At(ma, scan);
}

void Vga::ForEachLine(const ScanLayout& l, const LineFn& fn) const {
  uint32_t row_ma = StartAddress();
  int scan = crtc_.preset_row_scan();
  int max_scan = crtc_.max_scan_line();
  bool doubled = crtc_.double_scan(), second = false, split = false;
  int line_compare = LineCompare();
  uint32_t row_step = 2 * uint32_t(Offset());
  for (int p = 0; p < l.physical_lines; ++p) {
    if (p == line_compare) {
      row_ma = 0;
      scan = 0;
      second = false;
      split = true;
    }
    if (p % l.repeat == 0 && p / l.repeat < l.height) fn(p / l.repeat, row_ma, scan, split);
    if (doubled) {
      second = !second;
      if (second) continue;
    }
    if (scan >= max_scan) {
      scan = 0;
      row_ma += row_step;
    } else {
      ++scan;
    }
  }
}

void Vga::Render(Frame& frame) {
  if (mcga()) {
    RenderMcga(frame);
    return;
  }
  ScanLayout l = Layout();
  frame.width = l.width;
  frame.height = l.height;
  frame.pixel_aspect = 3.0 * l.width / (4.0 * l.height);
  frame.rgba.resize(size_t(l.width) * size_t(l.height));
  if (seq_.screen_off() || !attr_.display_enabled()) {
    std::fill(frame.rgba.begin(), frame.rgba.end(), PackRgba(0, 0, 0));
    return;
  }
  // Colour tables: the DAC, and the sixteen 4-bit values through the palette registers.
  std::array<uint32_t, 256> dac{};
  for (int i = 0; i < 256; ++i) {
    const auto& e = dac_.entry(i & dac_.pel_mask());
    dac[size_t(i)] = PackRgba(Level8(e[0]), Level8(e[1]), Level8(e[2]));
  }
  std::array<uint32_t, 16> lut16{};
  for (int v = 0; v < 16 && ega(); ++v) lut16[size_t(v)] = EgaOutputColour(attr_.reg[size_t(v)]);
  for (int v = 0; v < 16 && !ega(); ++v) {
    uint8_t pal = attr_.reg[size_t(v)];
    int index = attr_.p54_select() ? (pal & 0x0F) | ((attr_.colour_select() & 3) << 4) : pal & 0x3F;
    index |= (attr_.colour_select() & 0x0C) << 4;
    lut16[size_t(v)] = dac[size_t(index)];
  }
  if (l.kind == ScanKind::kText) {
    RenderText(l, lut16, frame);
    return;
  }
  int pan = attr_.pel_panning() & 7;
  ForEachLine(l, [&](int y, uint32_t row_ma, int scan, bool split) {
    uint32_t* out = &frame.rgba[size_t(y) * size_t(l.width)];
    int skip = split && attr_.pan_after_split_reset() ? 0 : pan;
    if (l.kind == ScanKind::kPacked)
      RenderPackedLine(l, row_ma, skip, dac, out);
    else
      RenderPlanarLine(l, row_ma, scan, skip, lut16, out);
  });
}

void Vga::RenderPackedLine(const ScanLayout& l, uint32_t row_ma, int skip,
                           const std::array<uint32_t, 256>& dac, uint32_t* __restrict out) const {
  int bpp = l.bytes_per_pixel;
  uint32_t base = row_ma * 4;
  if (bpp == 1) base += uint32_t(skip >> (attr_.pixel_double() ? 1 : 0));
  uint32_t span = uint32_t(l.width) * uint32_t(bpp);
  // Lines that run past the end of memory wrap; copy them out first.
  std::array<uint8_t, 2048 * 3> wrapped;
  const uint8_t* src;
  if ((base & vram_mask()) + span <= vram_.size()) {
    src = &vram_[base & vram_mask()];
  } else {
    for (uint32_t i = 0; i < span; ++i) wrapped[i] = vram_[(base + i) & vram_mask()];
    src = wrapped.data();
  }
  const uint8_t* __restrict p = src;
  int w = l.width;
  if (bpp == 1) {
    for (int x = 0; x < w; ++x) out[x] = dac[p[x]];
  } else if (bpp == 2) {
    // Each byte of a 15- or 16-bit pixel sets its own bits of the 8-bit components.
    const auto& t = dac_.mode() == DacMode::kDirect16 ? kDirect16 : kDirect15;
    for (int x = 0; x < w; ++x) out[x] = t.low[p[2 * x]] | t.high[p[2 * x + 1]];
  } else {
    for (int x = 0; x < w; ++x) out[x] = PackRgba(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
  }
}

void Vga::RenderPlanarLine(const ScanLayout& l, uint32_t row_ma, int scan, int skip,
                           const std::array<uint32_t, 16>& lut16, uint32_t* __restrict out) const {
  const AddressMode am = CurrentAddressMode();
  const uint32_t keep = am.keep(scan) & plane_mask(), force = am.force(scan) & plane_mask();
  const uint32_t enable = attr_.plane_enable() * 0x11111111u;
  const uint8_t* vram = vram_.data();
  const bool cga = l.kind == ScanKind::kCga;
  // Planes chained in pairs with the address counted every two clocks (640x350 on an EGA with
  // 64 KB): the even clock shows planes 0 and 2, the odd one planes 1 and 3, as pixel bits 0, 2.
  const bool pairs = !cga && crtc_.count_by_two() && gc_.chain_odd_even();
  const int width = l.width;
  int x = -skip;
  for (uint32_t k = 0; x < width; ++k, x += 8) {
    uint32_t ma = row_ma + (pairs ? k / 2 : k);
    uint32_t a = (am.Shifted(ma) & keep) | force;
    uint32_t planes;
    std::memcpy(&planes, vram + (size_t(a) << 2), 4);
    if (pairs) {
      uint32_t odd = k & 1;
      planes = ((planes >> (8 * odd)) & 0xFF) | (((planes >> (8 * (2 + odd))) & 0xFF) << 16);
    }
    uint32_t nibbles;
    if (cga) {
      // Two bits per pixel: four pixels from the even byte, then four from the odd one.
      nibbles = 0;
      for (int i = 0; i < 8; ++i) {
        uint32_t b = (planes >> (8 * (i >> 2))) & 0xFF;
        nibbles |= ((b >> (6 - 2 * (i & 3))) & 3) << (4 * i);
      }
    } else {
      nibbles = kSpread[planes & 0xFF] | (kSpread[(planes >> 8) & 0xFF] << 1) |
                (kSpread[(planes >> 16) & 0xFF] << 2) | (kSpread[planes >> 24] << 3);
    }
    nibbles &= enable;
    if (x >= 0 && x + 8 <= width) {
      uint32_t* o = out + x;
      o[0] = lut16[nibbles & 15];
      o[1] = lut16[(nibbles >> 4) & 15];
      o[2] = lut16[(nibbles >> 8) & 15];
      o[3] = lut16[(nibbles >> 12) & 15];
      o[4] = lut16[(nibbles >> 16) & 15];
      o[5] = lut16[(nibbles >> 20) & 15];
      o[6] = lut16[(nibbles >> 24) & 15];
      o[7] = lut16[nibbles >> 28];
    } else {
      for (int i = 0; i < 8; ++i)
        if (x + i >= 0 && x + i < width) out[x + i] = lut16[(nibbles >> (4 * i)) & 15];
    }
  }
}

}  // namespace pc::video
