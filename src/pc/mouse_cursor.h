// The mouse driver's own cursor, drawn into display memory as the driver draws it: in text
// modes a character cell changed through the screen and cursor masks of function 0Ah; in the
// CGA graphics modes (04h-06h) and mode 13h a 16 x 16 pixel shape of function 09h, ANDed with
// the screen mask and XORed with the cursor mask. The bytes under the cursor are saved and put
// back when it is erased. Other graphics modes show no driver cursor.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

class Memory;

class MouseCursor {
 public:
  explicit MouseCursor(Memory& memory);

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
  bool drawn() const { return drawn_; }

 private:
  struct Saved {
    uint32_t linear;
    uint8_t value;
  };
  void DrawText(int x, int y, int mode);
  void DrawGraphics(int x, int y, int mode);
  void Put(uint32_t linear, uint8_t value);

  Memory& memory_;
  int16_t hot_x_ = 0, hot_y_ = 0;
  std::array<uint16_t, 32> masks_{};
  uint16_t text_screen_mask_ = 0x77FF, text_cursor_mask_ = 0x7700;
  std::vector<Saved> saved_;
  bool drawn_ = false;
};

}  // namespace pc
