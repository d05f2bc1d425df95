// The register file as native services and callers of emulated code see it.
#pragma once

#include <cstdint>

namespace pc {

// FLAGS bits
inline constexpr uint32_t kFlagCarry = 0x0001;
inline constexpr uint32_t kFlagZero = 0x0040;
inline constexpr uint32_t kFlagInterrupt = 0x0200;
inline constexpr uint32_t kFlagDirection = 0x0400;

// The 16-bit and 8-bit general registers are computed from the 32-bit fields and have no storage
// of their own, so a set_al shows at once in ax() and eax.
struct Regs {
  // General registers hold 32 bits; 16-bit code sees the low half.
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;
  uint16_t ip = 0;
  // 0202h is interrupts enabled (0200h) plus bit 1, which x86 processors keep set.
  uint32_t flags = 0x0202;

  uint16_t ax() const { return static_cast<uint16_t>(eax); }
  uint16_t bx() const { return static_cast<uint16_t>(ebx); }
  uint16_t cx() const { return static_cast<uint16_t>(ecx); }
  uint16_t dx() const { return static_cast<uint16_t>(edx); }
  uint16_t si() const { return static_cast<uint16_t>(esi); }
  uint16_t di() const { return static_cast<uint16_t>(edi); }
  uint16_t bp() const { return static_cast<uint16_t>(ebp); }
  uint16_t sp() const { return static_cast<uint16_t>(esp); }
  uint8_t al() const { return static_cast<uint8_t>(eax); }
  // The shift brings bits 8-15 down and the cast drops the rest: eax 12345678h gives 56h.
  uint8_t ah() const { return static_cast<uint8_t>(eax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(ebx); }
  uint8_t bh() const { return static_cast<uint8_t>(ebx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(ecx); }
  uint8_t ch() const { return static_cast<uint8_t>(ecx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(edx); }
  uint8_t dh() const { return static_cast<uint8_t>(edx >> 8); }

  // Replaces bits 0-15 and keeps the upper half, as a 16-bit register write does on a 386:
  // 12345678h with ABCDh becomes 1234ABCDh.
  static void SetLow16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
  static void SetLow8(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
  // Bits 8-15 alone change: 12345678h with ABh becomes 1234AB78h. Widening v before the shift
  // keeps the arithmetic unsigned.
  static void SetHigh8(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | (uint32_t{v} << 8); }

  void set_ax(uint16_t v) { SetLow16(eax, v); }
  void set_bx(uint16_t v) { SetLow16(ebx, v); }
  void set_cx(uint16_t v) { SetLow16(ecx, v); }
  void set_dx(uint16_t v) { SetLow16(edx, v); }
  void set_si(uint16_t v) { SetLow16(esi, v); }
  void set_di(uint16_t v) { SetLow16(edi, v); }
  void set_bp(uint16_t v) { SetLow16(ebp, v); }
  void set_sp(uint16_t v) { SetLow16(esp, v); }
  void set_al(uint8_t v) { SetLow8(eax, v); }
  void set_ah(uint8_t v) { SetHigh8(eax, v); }
  void set_bl(uint8_t v) { SetLow8(ebx, v); }
  void set_bh(uint8_t v) { SetHigh8(ebx, v); }
  void set_cl(uint8_t v) { SetLow8(ecx, v); }
  void set_ch(uint8_t v) { SetHigh8(ecx, v); }
  void set_dl(uint8_t v) { SetLow8(edx, v); }
  void set_dh(uint8_t v) { SetHigh8(edx, v); }

  bool carry() const { return (flags & kFlagCarry) != 0; }
  // Touches bit 0 alone, so the other flags survive: 0202h becomes 0203h when set and goes back to
  // 0202h when cleared.
  void set_carry(bool on) { flags = on ? (flags | kFlagCarry) : (flags & ~kFlagCarry); }
  bool zero() const { return (flags & kFlagZero) != 0; }
  // Works the same way on bit 6: 0202h with the zero flag on is 0242h.
  void set_zero(bool on) { flags = on ? (flags | kFlagZero) : (flags & ~kFlagZero); }
};

}  // namespace pc
