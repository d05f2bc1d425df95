// The ET4000's extended registers.
#include "pc/video/chipset_et4000.h"

#include "pc/video/vga.h"

namespace pc::video {

// Keeps the ET4000's extended registers as plain bytes and turns them into the VGA core's
// extension state. Writes to the segment port or the extended CRTC registers end in Apply, which
// recomputes the bank offsets and the extra address and timing bits. Ports 3BFh and 3D8h turn the
// key on or off; without it, indexed writes other than CRTC 33h are not stored, while reads need
// no key.
Et4000::Et4000(Vga& vga, PortBus& ports, uint32_t memory_kb)
    : vga_(vga),
      memory_config_(memory_kb >= 1024  ? 0x0B
                     : memory_kb >= 512 ? 0x0A
                                        : 0x09) {
  for (uint16_t p : {0x3BF, 0x3CD, 0x3D8}) ports.Register(p, this);
}

void Et4000::Reset() {
  // The key and the two port latches behind it are left alone, so an unlocked card stays unlocked.
  crtc_.fill(0);
  seq_.fill(0);
  segment_ = 0;
  Apply();
}

// Derives the core's extension state from the registers.
void Et4000::Apply() {
  SvgaState& s = vga_.svga();
  s.write_bank_offset = uint32_t(segment_ & 0x0F) << 16;
  s.read_bank_offset = uint32_t(segment_ >> 4) << 16;
  s.start_address_high = crtc_[0x3] & 0x03;
  uint8_t v = crtc_[0x5], h = crtc_[0xF];
  s.vertical_high = uint32_t(((v >> 1) & 1) | (((v >> 2) & 1) << 1) | (((v >> 3) & 1) << 2) |
                             (((v >> 4) & 1) << 3));
  // Bit 1 of 3Fh lands in bit 2 and bit 1 stays clear: 83h gives 5 here and 1 for offset_high.
  s.horizontal_high = uint32_t((h & 1) | (((h >> 1) & 1) << 2));
  s.offset_high = uint32_t(h >> 7);
  vga_.MarkChanged();
}

bool Et4000::ReadCrtc(uint8_t index, uint8_t& value) {
  if (index < 0x32 || index > 0x3F || (index > 0x37 && index != 0x3F)) return false;
  // The low nibble reports the memory size whatever was written: F0h stored with 1 MB fitted reads
  // FBh.
  value = index == 0x37 ? uint8_t((crtc_[7] & 0xF0) | memory_config_) : crtc_[index - 0x30];
  return true;
}

bool Et4000::WriteCrtc(uint8_t index, uint8_t value) {
  if (index < 0x32 || index > 0x3F || (index > 0x37 && index != 0x3F)) return false;
  if (index == 0x33) {
    // Always reachable; only the low four bits exist.
    crtc_[3] = value & 0x0F;
  } else if (key_) {
    // While locked the value is dropped, yet the call still claims the index by returning true.
    crtc_[index - 0x30] = value;
  }
  Apply();
  return true;
}

bool Et4000::ReadSequencer(uint8_t index, uint8_t& value) {
  if (index != 0x06 && index != 0x07) return false;
  value = seq_[index - 0x06];
  return true;
}

bool Et4000::WriteSequencer(uint8_t index, uint8_t value) {
  if (index != 0x06 && index != 0x07) return false;
  if (key_) seq_[index - 0x06] = value;
  return true;
}

uint8_t Et4000::InputStatus1(uint8_t standard) const {
  return uint8_t((standard & 0x7F) | ((standard & 0x08) ? 0 : 0x80));
}

uint8_t Et4000::In(uint16_t port) {
  switch (port) {
    case 0x3CD:
      return segment_;
    case 0x3BF:
      return hercules_compat_;
    default:
      return vga_.colour_io() ? mode_control_ : 0xFF;
  }
}

void Et4000::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3CD:
      segment_ = value;
      Apply();
      return;
    case 0x3BF:
      hercules_compat_ = value;
      return;
    default:
      // 3D8h: the second half of the key (with the colour CRTC addressing in use).
      if (!vga_.colour_io()) return;
      mode_control_ = value;
      // The 3BFh value is examined only here, so it has to be written first; other pairs leave the
      // key as it was.
      if (hercules_compat_ == 0x03 && value == 0xA0)
        key_ = true;
      else if (hercules_compat_ == 0x01 && value == 0x29)
        key_ = false;
      return;
  }
}

}  // namespace pc::video
