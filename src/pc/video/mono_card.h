// The monochrome cards: a 6845 at 3B4h, mode control 3B8h and status 3BAh.
// - MDA: 4 KB of text memory at B000h (repeated up to B7FFFh); status bit 0 is horizontal
//   retrace, bit 3 the video signal, bits 4-7 read 1.
// - Hercules: 64 KB in two 32 KB pages. The configuration port 3BFh allows graphics (bit 0)
//   and the second page (bit 1, which also maps it at B800h); mode control bit 1 selects
//   graphics (720x348: four banks of 8 KB, 90 bytes per line) and bit 7 shows page 1. Status
//   bit 7 is the vertical retrace, bits 4-6 read 000b.
// - InColor: the Hercules design with four such planes, bits 4-6 of the status reading
//   101b, and CRTC registers 17h (exception: cursor colour, palette enable), 18h (plane
//   mask: bits 0-3 show planes, bits 4-7 protect them from writes), 19h (read/write control:
//   bits 0-3 planes left out of the colour compare, bits 4-5 write mode, bit 6 read mode),
//   1Ah (colour: foreground in bits 0-3, background in bits 4-7), 1Bh (latch protect) and
//   1Ch (palette: writes fill the 16 entries in turn; a read starts again at entry 0).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/video/crt_card.h"

namespace pc::video {

enum class MonoCardKind { kMda, kHercules, kInColor };

class MonoCard : public CrtCard {
 public:
  MonoCard(pc::Machine& machine, MonoCardKind kind);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  // The window B0000h-B7FFFh, and B8000h-BFFFFh for a Hercules card's second page.
  uint8_t Read(uint32_t linear) override;
  void Write(uint32_t linear, uint8_t value) override;

  void Render(Frame& frame) override;
  bool TextRows(std::vector<std::string>& rows) const override;

  MonoCardKind kind() const { return kind_; }
  uint8_t mode_control() const { return mode_; }
  uint8_t configuration() const { return config_; }
  uint8_t PlaneByte(int plane, uint32_t offset) const {
    return planes_[size_t(plane & 3)][offset & 0xFFFF];
  }
  uint8_t extra(int index) const { return extra_[size_t(index - 0x17) % extra_.size()]; }
  const std::array<uint8_t, 16>& palette() const { return palette_; }

 protected:
  uint64_t CharClockHz() const override;
  bool TextShown() const override { return !Graphics(); }

 private:
  bool Graphics() const { return kind_ != MonoCardKind::kMda && (mode_ & 0x02) && (config_ & 1); }
  bool Decoded(uint32_t linear, uint32_t& offset) const;
  void WriteExtra(uint8_t index, uint8_t value);
  uint8_t ColourByte(uint32_t offset);
  void WriteColour(uint32_t offset, uint8_t value);
  uint8_t TextByte(uint32_t offset) const;
  void RenderGraphics(Frame& frame) const;
  void RenderText(Frame& frame) const;

  MonoCardKind kind_;
  std::array<std::vector<uint8_t>, 4> planes_;  // plane 0 alone on the MDA and Hercules
  uint8_t mode_ = 0x29, config_ = 0x00;
  // InColor registers 17h-1Ch, the palette and its pointer, and the four latches.
  std::array<uint8_t, 6> extra_{};
  std::array<uint8_t, 16> palette_{};
  int palette_index_ = 0;
  std::array<uint8_t, 4> latch_{};
};

}  // namespace pc::video
