// The mouse driver's own cursor, drawn into display memory as the driver draws it: in text
// modes a character cell changed through the screen and cursor masks of function 0Ah; in the
// CGA graphics modes (04h-06h), the EGA/VGA planar modes (0Dh-12h, plane by plane through the
// graphics controller, whose registers are put back afterwards) and mode 13h a 16 x 16 pixel
// shape of function 09h, ANDed with the screen mask and XORed with the cursor mask (the
// cursor colour is the mode's white). The bytes under the cursor are saved and put back when
// it is erased. Other modes (super-VGA, planar modes on an EGA) show no driver cursor.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

class Memory;
class PortBus;

class MouseCursor {
 public:
  // `planes_readable`: the graphics controller's registers can be read back (a VGA), so the
  // planar modes can be drawn and the registers put back; an EGA's cannot.
  MouseCursor(Memory& memory, PortBus& ports, bool planes_readable);

  // The default shapes: the arrow with its hot spot at the tip, the inverting text cell.
  void ResetShapes();
  // Function 09h: the hot spot and 16 words of screen mask then 16 of cursor mask.
  void SetGraphicsShape(int16_t hot_x, int16_t hot_y, const std::array<uint16_t, 32>& masks);
  // Function 0Ah with a software cursor: the masks applied to the character and attribute.
  void SetTextShape(uint16_t screen_mask, uint16_t cursor_mask);

  // Draws the cursor with its hot spot at virtual position (x, y), saving what it covers.
  void Draw(int x, int y);
  // Puts back what the drawn cursor covered.
  void Erase();
  // Forgets a drawn cursor without touching the screen (a mode set cleared it).
  void Forget();
  bool drawn() const { return drawn_; }

 private:
  struct Saved {
    uint32_t linear;
    uint8_t value;
    int8_t plane;  // planar modes: the plane the byte belongs to; -1 otherwise
  };
  // The graphics controller and sequencer state planar drawing changes.
  struct PlaneState {
    uint8_t seq_index, map_mask, gc_index, set_reset_enable, function, read_map, mode, bit_mask;
  };
  PlaneState EnterPlanes();
  void SelectPlane(int plane);
  void LeavePlanes(const PlaneState& state);
  void DrawText(int x, int y, int mode);
  void DrawGraphics(int x, int y, int mode);
  void DrawPlanar(int x, int y, int mode);
  void Put(uint32_t linear, uint8_t value, int8_t plane = -1);

  Memory& memory_;
  PortBus& ports_;
  bool planes_readable_;
  int16_t hot_x_ = 0, hot_y_ = 0;
  std::array<uint16_t, 32> masks_{};
  uint16_t text_screen_mask_ = 0x77FF, text_cursor_mask_ = 0x7700;
  std::vector<Saved> saved_;
  bool drawn_ = false;
};

}  // namespace pc
