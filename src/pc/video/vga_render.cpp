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

uint32_t Vga::PlaneAddress(uint32_t ma, int scan) const {
  uint32_t a = ma;
  if (!crtc_.byte_mode() && !crtc_.doubleword())
    a = (ma << 1) | ((ma >> (crtc_.address_wrap_15() ? 15 : 13)) & 1);
  if (crtc_.cga_interleave()) a = (a & ~0x2000u) | (uint32_t(scan & 1) << 13);
  if (crtc_.hercules_interleave()) a = (a & ~0x4000u) | (uint32_t((scan >> 1) & 1) << 14);
  return a;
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
  for (int v = 0; v < 16; ++v) {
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
  uint8_t enable = attr_.plane_enable();
  auto vsize = uint32_t(vram_.size());
  ForEachLine(l, [&](int y, uint32_t row_ma, int scan, bool split) {
    uint32_t* out = &frame.rgba[size_t(y) * size_t(l.width)];
    int skip = split && attr_.pan_after_split_reset() ? 0 : pan;
    if (l.kind == ScanKind::kPacked) {
      int bpp = l.bytes_per_pixel;
      uint32_t base = row_ma * 4 + uint32_t(bpp == 1 ? skip >> (attr_.pixel_double() ? 1 : 0) : 0);
      auto byte = [&](uint32_t i) { return vram_[(base + i) % vsize]; };
      if (bpp == 1) {
        const uint8_t* src = base + uint32_t(l.width) <= vsize ? &vram_[base] : nullptr;
        for (int x = 0; x < l.width; ++x) out[x] = dac[src ? src[x] : byte(uint32_t(x))];
      } else if (bpp == 2) {
        bool six = dac_.mode() == DacMode::kDirect16;
        for (int x = 0; x < l.width; ++x) {
          uint32_t w = byte(2 * uint32_t(x)) | (uint32_t{byte(2 * uint32_t(x) + 1)} << 8);
          out[x] = six ? PackRgba(Five8(w >> 11), Six8((w >> 5) & 63), Five8(w & 31))
                       : PackRgba(Five8((w >> 10) & 31), Five8((w >> 5) & 31), Five8(w & 31));
        }
      } else {
        for (int x = 0; x < l.width; ++x) {
          uint32_t i = 3 * uint32_t(x);
          out[x] = PackRgba(byte(i + 2), byte(i + 1), byte(i));
        }
      }
      return;
    }
    int x = -skip;
    for (int k = 0; x < l.width; ++k) {
      uint32_t a = PlaneAddress(row_ma + uint32_t(k), scan) % plane_size();
      uint32_t planes;
      std::memcpy(&planes, &vram_[size_t(a) << 2], 4);
      if (l.kind == ScanKind::kCga) {
        // Two bits per pixel: four pixels from the even byte, then four from the odd one.
        for (int half = 0; half < 2; ++half) {
          uint8_t b = uint8_t(planes >> (8 * half));
          for (int i = 0; i < 4; ++i, ++x) {
            int v = (b >> (6 - 2 * i)) & 3;
            if (x >= 0 && x < l.width) out[x] = lut16[size_t(v & enable)];
          }
        }
        continue;
      }
      uint32_t nibbles = kSpread[planes & 0xFF] | (kSpread[(planes >> 8) & 0xFF] << 1) |
                         (kSpread[(planes >> 16) & 0xFF] << 2) | (kSpread[planes >> 24] << 3);
      for (int i = 0; i < 8; ++i, ++x)
        if (x >= 0 && x < l.width) out[x] = lut16[(nibbles >> (4 * i)) & enable];
    }
  });
}

}  // namespace pc::video
