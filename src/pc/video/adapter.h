// What every display adapter offers the video system: its picture, its text, and when the
// picture changes. The VGA (vga.h) and the 6845-based colour and monochrome cards
// (colour_card.h, mono_card.h) implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/video/frame.h"

namespace pc::video {

class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual void Render(Frame& frame) = 0;
  // Character codes of the visible text rows, or false in a graphics mode.
  virtual bool TextRows(std::vector<std::string>& rows) const = 0;
  // Incremented by every change that can alter the picture.
  virtual uint64_t serial() const = 0;
  // When blinking text next changes the picture, or kNever.
  virtual uint64_t NextBlinkTicks(uint64_t now) const = 0;
};

}  // namespace pc::video
