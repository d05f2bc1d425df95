// Runs of processor accesses to display memory. When the graphics controller passes bytes
// through unchanged (write mode 0, no rotation, no set/reset, no logical function, all bits),
// a chain-4 run is a copy into the interleaved planes and a planar run stores each byte into
// the planes the map mask enables (or the set/reset colour into all of them); reads load the
// latches of the last byte as the last single read would.
#include <algorithm>
#include <cstring>

#include "pc/video/vga.h"

namespace pc::video {

void Vga::ReadRun(uint32_t linear, uint8_t* out, uint32_t count) {
  uint32_t address;
  if (mcga()) {  // linear memory: the single accesses are already plain
    MemoryDevice::ReadRun(linear, out, count);
    return;
  }
  const bool plain = count > 0 && DecodeWindow(linear, address) &&
                     DecodeWindow(linear + count - 1, address) && !gc_.read_mode_compare();
  if (!plain || svga_.odd_bytes_missing || !DecodeWindow(linear, address)) {
    MemoryDevice::ReadRun(linear, out, count);
    return;
  }
  if (gc_.memory_map() <= 1 || svga_.bank_all_maps) address += svga_.read_bank_offset;
  if (seq_.chain4()) {
    const uint32_t index = address & vram_mask();
    if (index + count > vram_.size()) {
      MemoryDevice::ReadRun(linear, out, count);
      return;
    }
    std::memcpy(out, &vram_[index], count);
    LoadLatches((index + count - 1) >> 2);
    return;
  }
  if (gc_.odd_even_reads()) {
    MemoryDevice::ReadRun(linear, out, count);
    return;
  }
  const int plane = gc_.read_map() & 3;
  for (uint32_t i = 0; i < count; ++i) out[i] = PlaneByte(plane, address + i);
  LoadLatches(address + count - 1);
}

void Vga::WriteRun(uint32_t linear, const uint8_t* in, uint32_t count) {
  uint32_t address;
  if (mcga()) {
    MemoryDevice::WriteRun(linear, in, count);
    return;
  }
  const bool passes =
      gc_.write_mode() == 0 && gc_.rotate() == 0 && gc_.function() == 0 && gc_.bit_mask() == 0xFF;
  const uint8_t set_reset = gc_.enable_set_reset() & 0x0F;
  if (count == 0 || !passes || !DecodeWindow(linear + count - 1, address) ||
      !DecodeWindow(linear, address) || seq_.odd_even_writes() || svga_.odd_bytes_missing) {
    MemoryDevice::WriteRun(linear, in, count);
    return;
  }
  if (gc_.memory_map() <= 1 || svga_.bank_all_maps) address += svga_.write_bank_offset;
  const uint8_t mask = seq_.map_mask() & 0x0F;
  if (seq_.chain4()) {
    const uint32_t index = address & vram_mask();
    if (set_reset != 0 || mask != 0x0F || index + count > vram_.size()) {
      MemoryDevice::WriteRun(linear, in, count);
      return;
    }
    if (std::memcmp(&vram_[index], in, count) != 0) {
      std::memcpy(&vram_[index], in, count);
      MarkChanged();
    }
    return;
  }
  if (set_reset != 0 && set_reset != 0x0F) {
    MemoryDevice::WriteRun(linear, in, count);
    return;
  }
  const uint8_t colour = gc_.set_reset();
  for (uint32_t i = 0; i < count; ++i) {
    for (int p = 0; p < 4; ++p) {
      if (!(mask & (1 << p))) continue;
      const uint8_t value = set_reset ? ((colour >> p) & 1 ? 0xFF : 0x00) : in[i];
      SetPlaneByte(p, address + i, value);
    }
  }
}

}  // namespace pc::video
