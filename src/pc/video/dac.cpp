// DAC port behaviour.
#include "pc/video/dac.h"

namespace pc::video {

// The index wraps to 8 bits and each level is cut to 6, so FFh is stored as 3Fh. The serial moves
// only when the stored entry really differs; rewriting the same colours leaves it alone.
void Dac::SetEntry(int i, uint8_t r, uint8_t g, uint8_t b) {
  auto& e = entries_[size_t(i) & 0xFF];
  std::array<uint8_t, 3> v{uint8_t(r & 0x3F), uint8_t(g & 0x3F), uint8_t(b & 0x3F)};
  if (e != v) {
    e = v;
    ++serial_;
  }
}

void Dac::set_mode(DacMode m) {
  if (m != mode_) ++serial_;
  mode_ = m;
  switch (m) {
    case DacMode::kPalette:
      command_ = 0x00;
      break;
    case DacMode::kDirect15:
      command_ = 0x80;
      break;
    case DacMode::kDirect16:
      command_ = 0xC0;
      break;
    case DacMode::kDirect24:
      command_ = 0xE0;
      break;
  }
}

int Dac::direct_bytes() const {
  switch (mode_) {
    case DacMode::kPalette:
      return 0;
    case DacMode::kDirect15:
    case DacMode::kDirect16:
      return 2;
    case DacMode::kDirect24:
      return 3;
  }
  return 0;
}

uint8_t Dac::In(uint16_t port) {
  switch (port) {
    case 0x3C6:
      // The count stops at four, so the fifth and later reads in a row keep returning the command
      // until a write here or an access to 3C7h-3C9h clears it.
      if (hicolor_ && mask_reads_ >= 4) return command_;
      ++mask_reads_;
      return pel_mask_;
    case 0x3C7:
      mask_reads_ = 0;
      return reading_ ? 0x03 : 0x00;
    case 0x3C8:
      mask_reads_ = 0;
      return write_index_;
    case 0x3C9: {
      mask_reads_ = 0;
      uint8_t v = entries_[read_index_][size_t(read_component_)];
      if (++read_component_ == 3) {
        read_component_ = 0;
        // The 8-bit index wraps from 255 to 0.
        ++read_index_;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void Dac::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C6:
      if (hicolor_ && mask_reads_ >= 4) {
        // Bits 7-5 choose the pixel format: 0xx palette, 100 15-bit, 110 16-bit, 111 24-bit.
        mask_reads_ = 0;
        // Bit 5 matters only when bits 7 and 6 are both set: A0h gives 15-bit like 80h, while E0h
        // gives 24-bit.
        if (!(value & 0x80))
          set_mode(DacMode::kPalette);
        else if (!(value & 0x40))
          set_mode(DacMode::kDirect15);
        else if (!(value & 0x20))
          set_mode(DacMode::kDirect16);
        else
          set_mode(DacMode::kDirect24);
        // Must follow set_mode, which loads a fixed command for the mode; storing the byte
        // afterwards keeps its low bits for reading back.
        command_ = value;
        return;
      }
      mask_reads_ = 0;
      if (pel_mask_ != value) ++serial_;
      pel_mask_ = value;
      return;
    case 0x3C7:
      mask_reads_ = 0;
      read_index_ = value;
      read_component_ = 0;
      reading_ = true;
      return;
    case 0x3C8:
      mask_reads_ = 0;
      write_index_ = value;
      write_component_ = 0;
      reading_ = false;
      return;
    case 0x3C9:
      mask_reads_ = 0;
      // Components wait here until the third arrives, so a partly written colour never reaches the
      // table.
      pending_[size_t(write_component_)] = value & 0x3F;
      if (++write_component_ == 3) {
        write_component_ = 0;
        SetEntry(write_index_, pending_[0], pending_[1], pending_[2]);
        ++write_index_;
      }
      return;
    default:
      return;
  }
}

}  // namespace pc::video
