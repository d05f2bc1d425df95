// Display pages, the virtual screen with hardware panning, the split screen and clearing:
// which part of display memory is shown, which part drawing goes to, and the CRT controller
// writes that move them.
#pragma once

#include <cstdint>

namespace kesto {

class VideoHardware;
class DisplayDetection;
class DrawingSurface;

class DisplayPages {
 public:
  DisplayPages(VideoHardware& hw, DisplayDetection& detection, DrawingSurface& surface)
      : hw_(hw), detection_(detection), surface_(surface) {}

  uint16_t PageSize() const;
  uint16_t PageCount() const;
  void SetViewPage(uint16_t page);
  void SetDrawPage(uint16_t page);
  void SwapPages();
  void SetVirtualWidth();
  // x in pixels from the left, y in scan lines from the top of display memory.
  void SetDisplayStart(int16_t x, int16_t y);
  void SetStartAddress(uint16_t address);
  void SetSplitLine(int16_t line, uint16_t height);
  void ClearScreen(uint32_t colour);
  // A mode was adopted: both pages are 0 again (no register is written).
  void ResetPages() { view_page = draw_page = 0; }

  uint16_t view_page = 0;
  uint16_t draw_page = 0;
  uint16_t virtual_line_bytes = 0;
  int16_t pan_x = 0, pan_y = 0;
  int16_t split_line = 0;
  // The mode's own screen size as `video` left it (maximum x and y), for resetscr and split.
  uint16_t mode_max_x = 0, mode_max_y = 0;

 private:
  void WriteStart(uint32_t address, uint8_t pel_panning);
  // CPU bytes per unit of the CRT controller's start address in the current mode.
  uint32_t StartUnit() const;

  VideoHardware& hw_;
  DisplayDetection& detection_;
  DrawingSurface& surface_;
};

}  // namespace kesto
