// Plain text-screen output through the video and keyboard BIOS (int 10h, int 16h): what the
// start-up, exit and error reports use to draw on a text screen and wait for a key.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {
class Machine;
}

namespace kesto {

class BiosScreen {
 public:
  explicit BiosScreen(pc::Machine& machine) : machine_(machine) {}

  // 0Fh: the BIOS video mode and the number of text columns.
  uint8_t Mode();
  uint16_t Columns();
  // Rows of the text screen from the BIOS data area (25 when it holds nothing).
  uint16_t Rows();
  // 00h: sets a BIOS mode.
  void SetMode(uint8_t mode);
  // 06h: clears the whole screen to `attribute`.
  void Clear(uint8_t attribute);
  // 02h: moves the cursor of page 0.
  void SetCursor(uint8_t row, uint8_t column);
  // Writes `text` from (row, column) with `attribute`, character by character (02h + 09h).
  void WriteAt(uint8_t row, uint8_t column, std::string_view text, uint8_t attribute);
  // 10h 03h: blink (true) or sixteen background colours (false).
  void SetBlink(bool on);

  // 16h 01h/00h (or the enhanced 11h/10h): a key waiting, reading one, emptying the buffer.
  bool KeyWaiting();
  uint16_t ReadKey();
  void FlushKeys();

 private:
  pc::Machine& machine_;
};

}  // namespace kesto
