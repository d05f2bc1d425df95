// The display hardware of the virtual PC: the adapter(s) the machine profile names (a VGA,
// with a super-VGA chipset personality and a VBE BIOS when the profile has them, or one of
// the 6845-based colour and monochrome cards, or a colour and a monochrome card side by
// side), their video BIOS (int 10h) and the ROM fonts. The host asks it for frames and text
// screens; with two cards the picture is the active display's (the BIOS equipment word).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/memory.h"
#include "pc/video/frame.h"

namespace pc {
class Machine;
namespace bios {
class VideoBios;
}
}  // namespace pc

namespace pc::video {

class Adapter;
class ColourCard;
class MonoCard;
class Vga;

class VideoSystem : private MemoryDevice {
 public:
  explicit VideoSystem(pc::Machine& machine);
  ~VideoSystem() override;
  VideoSystem(const VideoSystem&) = delete;
  VideoSystem& operator=(const VideoSystem&) = delete;

  // --- host interface --------------------------------------------------------------------
  // Fills `frame` with the picture now on the display (its size follows the current mode;
  // the vector is reused when the size stays). Cheap enough to call at every retrace.
  void RenderFrame(Frame& frame);
  // Increments whenever something that affects the picture changed (display memory,
  // registers, palette, the blink phase or the cursor). Equal serials mean equal frames.
  uint64_t change_serial() const;
  // The clock time at which blinking text next changes the picture (kNever in graphics modes
  // or when nothing blinks). The display raises no machine events for blinking, so a host
  // that shows the picture while the program idles wakes itself at this time.
  uint64_t NextBlinkTicks() const;
  // When a text mode is on: fills one string per text row (character codes, code page 437,
  // exactly `columns` bytes each) and returns true. In a graphics mode returns false.
  bool TextScreen(std::vector<std::string>& rows_cp437);

  // --- machine side ----------------------------------------------------------------------
  // The VGA of the VGA profiles (only they have one).
  Vga& vga() { return *vga_; }
  Vga* vga_if() { return vga_.get(); }
  ColourCard* colour_card() { return colour_.get(); }
  MonoCard* mono_card() { return mono_.get(); }
  bios::VideoBios& bios() { return *bios_; }

 private:
  // The adapter whose picture the host sees.
  Adapter& Display() const;
  // With a colour and a monochrome card, each answers its own part of the window.
  uint8_t Read(uint32_t linear) override;
  void Write(uint32_t linear, uint8_t value) override;

  pc::Machine& machine_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<ColourCard> colour_;
  std::unique_ptr<MonoCard> mono_;
  std::unique_ptr<bios::VideoBios> bios_;
};

}  // namespace pc::video
