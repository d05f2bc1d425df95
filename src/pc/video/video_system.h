// The display hardware of the virtual PC: the adapter(s) the machine profile names (a VGA,
// with a super-VGA chipset personality and a VBE BIOS when the profile has them), their video
// BIOS (int 10h) and the ROM fonts. The host asks it for frames and text screens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/video/frame.h"

namespace pc {
class Machine;
namespace bios {
class VideoBios;
}
}  // namespace pc

namespace pc::video {

class Adapter;
class Vga;

class VideoSystem {
 public:
  explicit VideoSystem(pc::Machine& machine);
  ~VideoSystem();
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
  Vga& vga() { return *vga_; }
  bios::VideoBios& bios() { return *bios_; }

 private:
  pc::Machine& machine_;
  std::unique_ptr<Vga> vga_;
  Adapter* display_ = nullptr;  // the adapter whose picture the host sees
  std::unique_ptr<bios::VideoBios> bios_;
};

}  // namespace pc::video
