// The colour-form conversions and the CGA palette search.
#include "video/colour_conversion.h"

namespace kesto {
namespace {

// The two bits of one component: the two-thirds bit (2 - index) and the one-third bit
// (5 - index), index 0 red, 1 green, 2 blue.
constexpr uint8_t kTwoThirds = 2, kOneThird = 1;

// The limits lie about halfway between 0, 21, 42 and 63, the values ComponentsOf64 produces, so
// those convert back to the same bits.
uint8_t BitsOfComponent(uint8_t c) {
  if (c < 12) return 0;
  if (c < 32) return kOneThird;
  if (c < 52) return kTwoThirds;
  return kTwoThirds | kOneThird;
}

uint8_t BitsOfLevel(uint8_t level) {
  if (level == 0) return 0;
  if (level == 1) return kOneThird;
  if (level == 2) return kTwoThirds;
  return kTwoThirds | kOneThird;
}

// Red is index 0 but sits in the highest bit of each group of three: one third of green (index 1)
// is bit 4, 10h.
uint8_t Place(uint8_t bits, int index) {
  uint8_t v = 0;
  if (bits & kTwoThirds) v |= static_cast<uint8_t>(1 << (2 - index));
  if (bits & kOneThird) v |= static_cast<uint8_t>(1 << (5 - index));
  return v;
}

uint8_t BitsAt(uint8_t value, int index) {
  uint8_t bits = 0;
  if (value & (1 << (2 - index))) bits |= kTwoThirds;
  if (value & (1 << (5 - index))) bits |= kOneThird;
  return bits;
}

}  // namespace

uint8_t IrgbTo64(uint8_t irgb) {
  if (irgb <= 5) return irgb;
  // Brown is two thirds red (04h) with one third green (10h); plain 6 would have green at two
  // thirds.
  if (irgb == 6) return 0x14;
  if (irgb == 7) return 0x07;
  // Bit 3 plus 30h sets all three one-third bits, so 12 becomes 3Ch, bright red.
  return static_cast<uint8_t>(irgb + 0x30);
}

uint8_t ReduceToIrgb(uint8_t value) {
  // Tested first, because the general rule would see p = 4 and s = 2 and return 4, red.
  if (value == 0x14) return 6;
  const uint8_t p = value & 7, s = (value >> 3) & 7;
  // Both 3Ch (s = 7) and 24h (s = p = 4) come out as 12.
  if ((s == 7 || s == p) && p != 0) return static_cast<uint8_t>(p + 8);
  return p != 0 ? p : s;
}

uint8_t ComponentsTo64(const Rgb& components) {
  uint8_t v = 0;
  for (int i = 0; i < 3; ++i) v |= Place(BitsOfComponent(components[i]), i);
  return v;
}

Rgb ComponentsOf64(uint8_t value) {
  Rgb out{};
  for (int i = 0; i < 3; ++i) {
    const uint8_t bits = BitsAt(value, i);
    out[i] = static_cast<uint8_t>((bits & kTwoThirds ? 42 : 0) + (bits & kOneThird ? 21 : 0));
  }
  return out;
}

uint8_t LevelsTo64(const Rgb& levels) {
  uint8_t v = 0;
  for (int i = 0; i < 3; ++i) v |= Place(BitsOfLevel(levels[i]), i);
  return v;
}

Rgb LevelsOf64(uint8_t value) {
  Rgb out{};
  // the two-bit code is the level itself: none 0, one third 1, two thirds 2, both 3
  for (int i = 0; i < 3; ++i) out[i] = BitsAt(value, i);
  return out;
}

uint8_t ClosestCgaPalette(const uint8_t colours[3]) {
  uint8_t best = 0;
  int best_matches = -1;
  for (uint8_t n = 0; n < 6; ++n) {
    int matches = 0;
    // Colours count only in the same place: 5, 3, 7 matches palette 0 (3, 5, 7) once.
    for (int i = 0; i < 3; ++i) matches += colours[i] == kCgaPaletteIrgb[n][i];
    // Strictly greater keeps the earlier palette on a tie; starting from -1 makes palette 0 the
    // answer when nothing matches.
    if (matches > best_matches) {
      best = n;
      best_matches = matches;
    }
    if (matches == 3) break;
  }
  return best;
}

}  // namespace kesto
