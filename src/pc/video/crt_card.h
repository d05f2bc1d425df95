// What the 6845-based display cards share: the CRT controller, the frame timing it makes from
// a character clock (display enable and vertical retrace for the status port, with a polling
// loop letting the clock skip to the next change), the blink phase and the text renderer.
// The colour cards (CGA, PCjr, Tandy, AT&T, Toshiba) and the monochrome cards (MDA,
// Hercules, InColor) are built on it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/video/adapter.h"
#include "pc/video/frame.h"
#include "pc/video/mc6845.h"

namespace pc::video {

// Frames never grow past this, whatever the CRT controller is told.
inline constexpr int kMaxFrameWidth = 2048, kMaxFrameLines = 1024;

// The sixteen IRGB colours of a colour display (6 is brown).
uint32_t IrgbColour(int irgb);
// A six-bit rgbRGB colour (EGA and InColor palette values).
uint32_t Rgb64Colour(int value);

class CrtCard : public Adapter, public PortDevice, public MemoryDevice, public TimedDevice {
 public:
  explicit CrtCard(pc::Machine& machine) : machine_(machine) {}
  ~CrtCard() override = default;
  CrtCard(const CrtCard&) = delete;
  CrtCard& operator=(const CrtCard&) = delete;

  // --- TimedDevice -----------------------------------------------------------------------
  void Update(uint64_t now) override;
  uint64_t NextEventTicks(uint64_t now) override;
  uint64_t NextBlinkTicks(uint64_t now) const override;
  uint64_t serial() const override { return serial_; }

  const Mc6845& crtc() const { return crtc_; }
  bool InVerticalRetrace(uint64_t now) const;

 protected:
  struct Timing {
    uint64_t char_clock_hz = 1;
    uint64_t chars_per_line = 2, display_chars = 1;
    uint64_t lines = 2, display_lines = 1;
    uint64_t vsync_start = 0, vsync_end = 16;  // lines
  };
  // The character clock the card runs the CRT controller with now.
  virtual uint64_t CharClockHz() const = 0;
  // Whether the picture now is text, whose cursor and characters blink.
  virtual bool TextShown() const = 0;

  Timing CurrentTiming() const;
  // Display enable (true in the border and retraces) and vertical retrace at `now`.
  void Beam(uint64_t now, bool& blank, bool& vsync) const;
  // Reads of the status port go through here: a tight loop that sees nothing change lets the
  // clock move on to the next change of display enable or vertical retrace. `bits` makes the
  // port's value from the beam position.
  uint8_t PollStatus(uint8_t (*bits)(const CrtCard&, bool blank, bool vsync));

  // Index and data ports of the CRT controller (port bit 0 chooses).
  void CrtcOut(uint16_t port, uint8_t value);
  uint8_t CrtcIn(uint16_t port) const;

  // The cursor shows for 8 frames of every 16, blinking characters for 16 of every 32.
  bool CursorPhaseOn() const { return !((blink_frames_ >> 3) & 1); }
  bool CharacterPhaseOn() const { return !((blink_frames_ >> 4) & 1); }

  // Text cells as the CRT controller scans them: `cell` gives the character and attribute of
  // memory address `ma`; `paint` turns one cell row into pixels. Cells are `cell_width`
  // pixels wide; the frame is columns * cell_width by the displayed lines.
  struct TextCell {
    uint8_t ch, attr;
  };
  template <typename CellFn, typename PaintFn>
  void ScanText(Frame& frame, int cell_width, CellFn cell, PaintFn paint) const;
  // The character codes of the rows on display, for `TextRows`.
  template <typename CellFn>
  void TextCodes(std::vector<std::string>& rows, CellFn cell) const;
  // The glyph row of a character in the ROM font of a cell `height` lines high.
  static uint8_t GlyphRow(uint8_t ch, int row, int height);

  pc::Machine& machine_;
  Mc6845 crtc_;
  uint64_t serial_ = 1;

 private:
  uint64_t NextStatusChange(uint64_t now) const;
  uint64_t DotsAt(uint64_t ticks, const Timing& t) const;  // character clocks
  uint64_t TicksAt(uint64_t chars, const Timing& t) const;

  bool polled_ = false;
  uint64_t last_status_ticks_ = 0;
  uint8_t last_status_ = 0;
  int tight_status_reads_ = 0;
  bool may_skip_ = true;
  uint64_t blink_frames_ = 0;
};

template <typename CellFn, typename PaintFn>
void CrtCard::ScanText(Frame& frame, int cell_width, CellFn cell, PaintFn paint) const {
  int columns = std::min(crtc_.displayed_columns(), kMaxFrameWidth / cell_width);
  int height = crtc_.row_scan_lines(), stride = crtc_.displayed_columns();
  int lines = std::min(crtc_.displayed_lines(), kMaxFrameLines);
  frame.width = std::max(columns * cell_width, 1);
  frame.height = std::max(lines, 1);
  frame.rgba.assign(size_t(frame.width) * size_t(frame.height), PackRgba(0, 0, 0));
  uint32_t start = crtc_.start_address(), cursor = crtc_.cursor_address();
  bool cursor_shown = crtc_.cursor_mode() != 1 && CursorPhaseOn();
  for (int y = 0; y < lines; ++y) {
    int row = y / height, scan = y % height;
    uint32_t ma = start + uint32_t(row * stride);
    uint32_t* out = frame.rgba.data() + size_t(y) * size_t(frame.width);
    for (int c = 0; c < columns; ++c, out += cell_width) {
      uint32_t address = (ma + uint32_t(c)) & 0x3FFF;
      TextCell tc = cell(address);
      bool in_cursor = cursor_shown && address == (cursor & 0x3FFF) &&
                       scan >= crtc_.cursor_start() && scan <= crtc_.cursor_end();
      paint(tc, scan, height, in_cursor, out);
    }
  }
}

template <typename CellFn>
void CrtCard::TextCodes(std::vector<std::string>& rows, CellFn cell) const {
  int columns = crtc_.displayed_columns(), count = crtc_.displayed_rows();
  rows.assign(size_t(count), std::string(size_t(columns), ' '));
  uint32_t start = crtc_.start_address();
  for (int r = 0; r < count; ++r)
    for (int c = 0; c < columns; ++c)
      rows[size_t(r)][size_t(c)] = char(cell((start + uint32_t(r * columns + c)) & 0x3FFF).ch);
}

}  // namespace pc::video
