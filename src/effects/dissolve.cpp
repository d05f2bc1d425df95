// Pattern 20, the dissolve: a maximal-length Galois shift register runs through every nonzero
// state of bw + bh bits once; the high bits of a state are a column, the low bits a row, and
// every state inside the rectangle reveals that unit. The one state a shift register never
// reaches, 0, is the corner (x1, y1), copied at the end.
#include <array>
#include <bit>
#include <cstddef>

#include "effects/effect_context.h"
#include "effects/patterns.h"

namespace kesto {
namespace {

constexpr std::array<uint32_t, 33> kTaps = {
    0,         0x1,        0x3,        0x6,        0xC,        0x14,      0x30,
    0x60,      0xB8,       0x110,      0x240,      0x500,      0xCA0,     0x1B00,
    0x3500,    0x6000,     0xB400,     0x12000,    0x20400,    0x72000,   0x90000,
    0x140000,  0x300000,   0x420000,   0xD80000,   0x1200000,  0x3880000, 0x7200000,
    0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

// Bits needed for the largest offset d: at least 1.
int BitsFor(int32_t d) {
  return d <= 1 ? 1 : static_cast<int>(std::bit_width(static_cast<uint32_t>(d)));
}

}  // namespace

uint32_t DissolveTaps(int n) {
  return n >= 1 && n <= 32 ? kTaps[static_cast<std::size_t>(n)] : 0;
}

void RunDissolve(EffectContext& c) {
  const int32_t W = c.W(), H = c.H();
  const int bh = BitsFor(H);
  const int n = BitsFor(W) + bh;
  const uint32_t mask = (1u << bh) - 1;
  const uint32_t taps = DissolveTaps(n);
  c.Begin(static_cast<uint32_t>(W + 1) * static_cast<uint32_t>(H + 1));
  uint32_t s = 1;
  do {
    const uint32_t y = s & mask, x = s >> bh;
    if (x <= static_cast<uint32_t>(W) && y <= static_cast<uint32_t>(H)) {
      c.Point(c.rect.x1 + static_cast<int32_t>(x), c.rect.y1 + static_cast<int32_t>(y));
      c.Step();
    }
    const bool out = (s & 1) != 0;
    s >>= 1;
    if (out) s ^= taps;
  } while (s != 1);
  c.Point(c.rect.x1, c.rect.y1);
}

}  // namespace kesto
