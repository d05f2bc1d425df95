// The processor's view of display memory: the window chosen by the memory map, banks, and
// the graphics controller's read modes, write modes, latches and logical functions.
#include <bit>
#include <cstring>

#include "pc/video/vga.h"

namespace pc::video {
namespace {

// Each of the low four bits of `nibble` becomes a byte of all ones in the result.
constexpr uint32_t Expand(uint8_t nibble) {
  return (nibble & 1 ? 0x000000FFu : 0) | (nibble & 2 ? 0x0000FF00u : 0) |
         (nibble & 4 ? 0x00FF0000u : 0) | (nibble & 8 ? 0xFF000000u : 0);
}

constexpr uint8_t RotateRight(uint8_t v, int n) {
  n &= 7;
  return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}

}  // namespace

bool Vga::DecodeWindow(uint32_t linear, uint32_t& address) const {
  if (!(misc_ & 0x02)) return false;  // display memory disabled
  switch (gc_.memory_map()) {
    case 0:
      address = linear - 0xA0000;
      return true;
    case 1:
      if (linear >= 0xB0000) return false;
      address = linear - 0xA0000;
      return true;
    case 2:
      if (linear < 0xB0000 || linear >= 0xB8000) return false;
      address = linear - 0xB0000;
      return true;
    default:
      if (linear < 0xB8000) return false;
      address = linear - 0xB8000;
      return true;
  }
}

// Odd/even addressing: address bit 0 picks the plane of a pair, and its place in the offset is
// taken by the bit just above the plane's size when planes are smaller than 64 KB (an EGA with
// 64 KB puts bit 14 there), so that the pair holds one run of memory twice the plane's size.
uint32_t Vga::OddEvenOffset(uint32_t address) const {
  uint32_t offset = address & ~1u;
  int bits = std::countr_zero(plane_size());
  if (bits < 16) offset |= (address >> bits) & 1;
  return offset;
}

void Vga::LoadLatches(uint32_t offset) {
  std::memcpy(&latches_, &vram_[size_t(offset & plane_mask()) << 2], 4);
}

uint8_t Vga::Read(uint32_t linear) {
  uint32_t address;
  if (mcga()) return McgaDecode(linear, address) ? vram_[address] : 0xFF;
  if (!DecodeWindow(linear, address)) return 0xFF;
  if (svga_.odd_bytes_missing && (address & 1)) return 0xFF;
  if (gc_.memory_map() <= 1 || svga_.bank_all_maps) address += svga_.read_bank_offset;
  if (seq_.chain4()) {
    uint32_t index = address & vram_mask();
    LoadLatches(index >> 2);
    return vram_[index];
  }
  if (gc_.odd_even_reads()) {
    uint32_t offset = OddEvenOffset(address);
    LoadLatches(offset);
    int plane = int(address & 1) | (gc_.read_map() & 2);
    return uint8_t(latches_ >> (8 * plane));
  }
  LoadLatches(address);
  return ReadPlanar(address);
}

uint8_t Vga::ReadPlanar(uint32_t) {
  if (!gc_.read_mode_compare()) return uint8_t(latches_ >> (8 * gc_.read_map()));
  // Read mode 1: a bit is set where every plane that takes part matches the colour compare.
  uint32_t differ = (latches_ ^ Expand(gc_.colour_compare())) & Expand(gc_.colour_dont_care());
  uint8_t any = uint8_t(differ | (differ >> 8) | (differ >> 16) | (differ >> 24));
  return uint8_t(~any);
}

void Vga::Write(uint32_t linear, uint8_t value) {
  uint32_t address;
  if (mcga()) {
    if (McgaDecode(linear, address) && vram_[address] != value) vram_[address] = value, ++serial_;
    return;
  }
  if (!DecodeWindow(linear, address)) return;
  if (svga_.odd_bytes_missing && (address & 1)) return;
  if (gc_.memory_map() <= 1 || svga_.bank_all_maps) address += svga_.write_bank_offset;
  uint8_t mask = seq_.map_mask();
  if (seq_.chain4()) {
    uint32_t index = address & vram_mask();
    WritePlanar(index >> 2, value, uint8_t(mask & (1 << (index & 3))));
  } else if (seq_.odd_even_writes()) {
    WritePlanar(OddEvenOffset(address), value, uint8_t(mask & ((address & 1) ? 0x0A : 0x05)));
  } else {
    WritePlanar(address, value, mask);
  }
}

void Vga::WritePlanar(uint32_t offset, uint8_t value, uint8_t planes) {
  if (!planes) return;
  uint32_t bit_mask = uint32_t{gc_.bit_mask()} * 0x01010101u;
  uint32_t data;
  switch (gc_.write_mode()) {
    case 0: {
      uint32_t rotated = uint32_t{RotateRight(value, gc_.rotate())} * 0x01010101u;
      uint32_t enable = Expand(gc_.enable_set_reset());
      data = (rotated & ~enable) | (Expand(gc_.set_reset()) & enable);
      break;
    }
    case 1:
      data = latches_;
      bit_mask = 0xFFFFFFFFu;
      break;
    case 2:
      data = Expand(value);
      break;
    default:
      bit_mask &= uint32_t{RotateRight(value, gc_.rotate())} * 0x01010101u;
      data = Expand(gc_.set_reset());
      break;
  }
  if (gc_.write_mode() != 1) {
    switch (gc_.function()) {
      case 1:
        data &= latches_;
        break;
      case 2:
        data |= latches_;
        break;
      case 3:
        data ^= latches_;
        break;
      default:
        break;
    }
    data = (data & bit_mask) | (latches_ & ~bit_mask);
  }
  uint8_t* group = &vram_[size_t(offset & plane_mask()) << 2];
  for (int p = 0; p < 4; ++p) {
    if (!(planes & (1 << p))) continue;
    auto b = uint8_t(data >> (8 * p));
    if (group[p] != b) {
      group[p] = b;
      ++serial_;
    }
  }
}

}  // namespace pc::video
