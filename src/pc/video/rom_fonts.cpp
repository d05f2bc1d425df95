// The fonts converted at build time (see data/README.md for their sources).
#include "pc/video/rom_fonts.h"

namespace pc::video {
namespace {
#include "rom_fonts.inc"
}  // namespace

std::span<const uint8_t> RomFont8x8() {
  return kRomFont8x8;
}
std::span<const uint8_t> RomFont8x14() {
  return kRomFont8x14;
}
std::span<const uint8_t> RomFont8x16() {
  return kRomFont8x16;
}

}  // namespace pc::video
