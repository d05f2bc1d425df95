// The colour cards on the CGA design: the IBM Color Graphics Adapter and the machines that
// grew out of it, all with a 6845 at 3D4h and their display memory seen at B800h.
// - CGA: 16 KB, mode control 3D8h, colour select 3D9h, status 3DAh.
// - PCjr: no display memory of its own; the page register 3DFh picks 16 KB pages of system
//   RAM for the CRT controller and for the window at B800h. The video gate array behind 3DAh
//   (index, then data; reading 3DAh returns the status and resets to the index) holds the
//   mode, palette mask, border and sixteen palette registers.
// - Tandy 1000: the CGA registers and the PCjr's gate array and page register together, its
//   pages in the top 128 KB of RAM.
// - AT&T 6300 and Toshiba T3100: 32 KB and a second mode register at 3DEh whose bit 0 gives
//   the 640x400 mode (four banks of 8 KB, 80 bytes per line).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/video/crt_card.h"

namespace pc::video {

enum class ColourCardKind { kCga, kPcjr, kTandy, kAtt, kToshiba };

class ColourCard : public CrtCard {
 public:
  ColourCard(pc::Machine& machine, ColourCardKind kind, uint32_t display_ram_base);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  // The window B8000h-BFFFFh (nothing answers at A0000h-B7FFFh).
  uint8_t Read(uint32_t linear) override;
  void Write(uint32_t linear, uint8_t value) override;

  void Render(Frame& frame) override;
  bool TextRows(std::vector<std::string>& rows) const override;
  uint64_t serial() const override;

  ColourCardKind kind() const { return kind_; }
  uint8_t mode_control() const { return mode_; }
  uint8_t colour_select() const { return colour_; }
  uint8_t page_register() const { return page_; }
  uint8_t gate_array(int index) const { return gate_[size_t(index & 0x1F)]; }
  uint8_t mode_control2() const { return mode2_; }

 protected:
  uint64_t CharClockHz() const override;
  bool TextShown() const override { return !CurrentShape().graphics; }

 private:
  // How the card turns memory into pixels now, from whichever registers the card has.
  struct Shape {
    bool graphics = false, enabled = true, blink = true;
    bool high_bandwidth = false;  // 80-column text, or 160 bytes per line
    int bits = 2;                 // 1, 2 or 4 per pixel in graphics
    bool plane_pair = false;      // 640x200 in 4 colours: even byte bit 0, odd byte bit 1
    int banks = 2;                // scan lines interleaved in 2 or 4 banks of 8 KB
    bool palette_registers = false;
  };
  Shape CurrentShape() const;
  bool HasGateArray() const {
    return kind_ == ColourCardKind::kPcjr || kind_ == ColourCardKind::kTandy;
  }
  bool HasCgaRegisters() const { return kind_ != ColourCardKind::kPcjr; }
  // The byte the CRT controller reads at display offset `offset`, and where the processor's
  // window offset goes.
  uint8_t DisplayByte(uint32_t offset) const;
  uint32_t DisplayLinear(uint32_t offset) const;
  uint32_t WindowLinear(uint32_t offset) const;
  uint32_t Colour(int pixel, const Shape& s) const;
  void RenderGraphics(const Shape& s, Frame& frame) const;
  void RenderText(const Shape& s, Frame& frame) const;

  ColourCardKind kind_;
  uint32_t ram_base_;
  std::vector<uint8_t> vram_;  // CGA, AT&T, Toshiba
  uint8_t mode_ = 0x29, colour_ = 0x00, mode2_ = 0x00;
  uint8_t page_ = 0x3F;  // CRT and CPU page 7
  std::array<uint8_t, 32> gate_{};
  bool gate_data_next_ = false;
  uint8_t gate_index_ = 0;
  mutable uint64_t ram_hash_ = 0, ram_serial_ = 0;
};

}  // namespace pc::video
