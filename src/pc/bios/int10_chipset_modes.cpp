// The extended modes of each super-VGA chipset's BIOS, by the numbers the vendors gave them:
// 800x600, 1024x768 and 1280x1024 in 16 colours (planar; some numbers show one plane only),
// and 640x350, 640x400, 640x480, 800x600 and 1024x768 in 256 colours (packed, banked).
#include "pc/bios/int10_modes.h"

namespace pc::bios {
namespace {

using K = ModeKind;

// At eight pixels a byte a line takes 100 bytes per plane, so FindChipsetMode asks for 100 * 600 *
// 4 = 240000 bytes, which fits in 256 KB.
constexpr ModeInfo Q(uint16_t n) {
  return {n, 0, K::kPlanar, 800, 600, 4, 16, 600};
}
// One bit per pixel, but the kind is still kPlanar, so the memory check counts four planes as it
// does for Q.
constexpr ModeInfo P(uint16_t n) {
  return {n, 0, K::kPlanar, 800, 600, 1, 16, 600, false, 0x01};
}
constexpr ModeInfo U(uint16_t n) {
  return {n, 0, K::kPlanar, 1024, 768, 1, 16, 768, false, 0x01};
}
constexpr ModeInfo V(uint16_t n) {
  return {n, 0, K::kPlanar, 1024, 768, 4, 16, 768};
}
constexpr ModeInfo Y(uint16_t n) {
  // The largest planar mode here: 160 * 1024 * 4 = 655360 bytes, so 512 KB is refused and 1 MB
  // accepted.
  return {n, 0, K::kPlanar, 1280, 1024, 4, 16, 1024};
}
constexpr ModeInfo R350(uint16_t n) {
  return {n, 0, K::kPacked, 640, 350, 8, 14, 350};
}
// 640 * 400 = 256000 bytes still fits in 256 KB; the 480-line mode below needs 307200 and does
// not.
constexpr ModeInfo R(uint16_t n) {
  return {n, 0, K::kPacked, 640, 400, 8, 16, 400};
}
constexpr ModeInfo S(uint16_t n) {
  return {n, 0, K::kPacked, 640, 480, 8, 16, 480};
}
constexpr ModeInfo T(uint16_t n) {
  return {n, 0, K::kPacked, 800, 600, 8, 16, 600};
}
constexpr ModeInfo X(uint16_t n) {
  return {n, 0, K::kPacked, 1024, 768, 8, 16, 768};
}
// Compaq's 640x480 in 256 colours keeps 1024 bytes per line, so no line crosses a bank.
constexpr ModeInfo CompaqS(uint16_t n) {
  // The longer line counts in the memory check: 1024 * 480 = 491520 bytes instead of 307200. A 64
  // KB bank holds exactly 64 such lines.
  return {n, 0, K::kPacked, 640, 480, 8, 16, 480, false, 0x0F, 1024};
}

// A number may stand only once in a table: FindChipsetMode stops at the first match, even when
// that mode needs too much memory. The same number can mean different modes on different chipsets;
// 64h is 1024x768 here but 800x600 in kCirrusOld.
constexpr ModeInfo kAti[] = {Q(0x54), R(0x61), S(0x62), T(0x63), X(0x64), V(0x65), Q(0x6A)};
// 02h is also a standard BIOS mode number, so these numbers are only unambiguous within the
// vendor's own call.
constexpr ModeInfo kEverex[] = {Q(0x02), R(0x14), V(0x20), S(0x30), T(0x31)};
constexpr ModeInfo kCompaq[] = {CompaqS(0x2E), Q(0x6A)};
constexpr ModeInfo kNcr[] = {Q(0x58), P(0x59), U(0x5A), T(0x5C),
                             V(0x5D), R(0x5E), S(0x5F), Q(0x6A)};
constexpr ModeInfo kTrident8800[] = {Q(0x5B), R(0x5C), S(0x5D), V(0x5F), Q(0x6A)};
constexpr ModeInfo kTrident8900[] = {Q(0x5B), R(0x5C), S(0x5D), T(0x5E), V(0x5F), X(0x62), Q(0x6A)};
constexpr ModeInfo kVideo7[] = {Q(0x62), U(0x63), V(0x65), R(0x66), S(0x67), T(0x69), X(0x6A)};
constexpr ModeInfo kGenoa[] = {S(0x5C), T(0x5E), V(0x5F), Q(0x6A),
                               T(0x6C), Q(0x79), R(0x7E), U(0x7F)};
constexpr ModeInfo kCirrusOld[] = {Q(0x64), P(0x66), Q(0x67), Q(0x6A)};
constexpr ModeInfo kParadise[] = {Q(0x58), P(0x59), U(0x5B), V(0x5D), R(0x5E), S(0x5F), Q(0x6A)};
constexpr ModeInfo kChips[] = {Q(0x6A), Q(0x70), V(0x72), R(0x78), S(0x79), T(0x7B)};
constexpr ModeInfo kEt3000[] = {Q(0x29), R350(0x2D), S(0x2E), T(0x30), V(0x37), Q(0x6A)};
constexpr ModeInfo kAhead[] = {R(0x60), S(0x61), T(0x62), Q(0x6A), Q(0x71), V(0x74)};
constexpr ModeInfo kCirrus[] = {Q(0x58), P(0x59), U(0x5B), T(0x5C),
                                V(0x5D), R(0x5E), S(0x5F), Q(0x6A)};
constexpr ModeInfo kOak[] = {Q(0x52), S(0x53), T(0x54), V(0x56), Y(0x58), X(0x59), Q(0x6A)};

}  // namespace

// The spans refer to arrays with static lifetime, so the pointer FindChipsetMode returns into one
// stays valid.
std::span<const ModeInfo> ChipsetModes(Chipset chipset) {
  switch (chipset) {
    case Chipset::kAti:
      return kAti;
    case Chipset::kEverex:
      return kEverex;
    case Chipset::kCompaq:
      return kCompaq;
    case Chipset::kNcr:
      return kNcr;
    case Chipset::kTrident8800:
      return kTrident8800;
    case Chipset::kTrident8900:
      return kTrident8900;
    case Chipset::kVideo7:
      return kVideo7;
    case Chipset::kGenoa:
      return kGenoa;
    case Chipset::kCirrusOld:
      return kCirrusOld;
    case Chipset::kParadise:
      return kParadise;
    case Chipset::kChips:
      return kChips;
    case Chipset::kEt3000:
      return kEt3000;
    case Chipset::kEt4000:
      return Et4000Modes();
    case Chipset::kAheadA:
    case Chipset::kAheadB:
      return kAhead;
    case Chipset::kCirrus:
      return kCirrus;
    case Chipset::kOak:
      return kOak;
    // With an empty span the search loop does not run, and FindChipsetMode returns null for every
    // number.
    default:
      return {};
  }
}

// True for the chipsets whose mode number comes in BL of a vendor call, as with Video Seven's
// AX=6F05h, instead of in AL with AH=00h.
bool SetThroughVendorCall(Chipset chipset) {
  return chipset == Chipset::kEverex || chipset == Chipset::kVideo7;
}

}  // namespace pc::bios
