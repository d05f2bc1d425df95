// Real-mode addresses: a segment:offset pair and the linear address it names.
#pragma once

#include <cstdint>

namespace pc {

struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  constexpr uint32_t Linear() const { return (uint32_t{seg} << 4) + off; }
  // The 32-bit form used in vector tables and far pointer fields: offset low, segment high.
  constexpr uint32_t Packed() const { return (uint32_t{seg} << 16) | off; }
  static constexpr FarPtr FromPacked(uint32_t v) {
    return FarPtr{static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
  }
  constexpr FarPtr operator+(uint16_t delta) const {
    return FarPtr{seg, static_cast<uint16_t>(off + delta)};
  }
  constexpr bool IsNull() const { return seg == 0 && off == 0; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace pc
