// The text module: the current font and its selection, the text position, the style, the
// text cursor and the cell window, and the two renderers behind one entry point for drawing a
// text (DrawText) and one for console bytes (WriteConsole). The commands live in
// text_commands.cpp; this class sees only the modules it draws through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/fonts.h"

namespace pc {
class Machine;
}

namespace kesto {

class Video;
class DrawingSurface;
struct ScriptSettings;

// The font the cell renderer puts whole cells of.
struct CellFont {
  bool hardware = true;  // text modes: the display's own character set
  uint16_t count = 255;
  uint8_t first = 0;
  uint8_t width = 1;        // cell width (rounded up to whole bytes of the mode)
  uint8_t height = 1;       // cell height
  uint8_t glyph_width = 1;  // pixels of a glyph row as stored
  uint16_t bytes_per_char = 0;
  std::vector<uint8_t> glyphs;
};

// Columns and rows (rows counted from the top of the screen) that console output and the
// cell renderer keep to.
struct CellWindow {
  int16_t left = 0, right = 79, top = 0, bottom = 24;
};

struct TextPosition {
  int16_t x = 0, y = 0;
};

class TextModule {
 public:
  // Finds the font record held by a buffer name: the record, 0 when the variable exists but
  // holds nothing, or nullopt when the name names no font.
  using FontLookup = std::function<std::optional<uint16_t>(std::string_view name)>;
  // Called after each character of a text with a delay; false ends the text.
  using CharacterWait = std::function<bool()>;

  TextModule(pc::Machine& machine, DataSegment& data, NearHeap& heap, HandleManager& handles,
             Video& video, const ScriptSettings& settings);

  Fonts& fonts() { return fonts_; }
  void set_font_lookup(FontLookup lookup) { lookup_ = std::move(lookup); }

  // --- the current font -------------------------------------------------------------------
  const std::string& font_name() const { return font_name_; }
  void set_font_name(std::string name) { font_name_ = std::move(name); }
  // Selects the font the current name names, for the renderer the mode and quicktext call
  // for; gives the name "f0" and the built-in font back when the buffer is empty.
  void SelectFont();
  // The record the current name names now (0 when none).
  uint16_t CurrentRecord();
  // What the cell renderer draws with.
  const CellFont& cell_font() const { return cell_; }
  const CellWindow& cell_window() const { return window_; }
  // Whether `text` draws with the cell renderer (text modes, quicktext).
  bool UsesCells() const;

  // --- position, style, cursor ------------------------------------------------------------
  TextPosition position;
  uint8_t style = 0;
  int16_t shadow_x = 0, shadow_y = 0;
  uint8_t cursor_character = 0xFF;  // shown in graphics modes; 0xFF for none
  // The text position to the top-left corner of the window.
  void Home();
  void ComputeCellWindow();

  // --- drawing ----------------------------------------------------------------------------
  // Draws `text` from the current position with the line rules and leaves the position after
  // it. `wait` runs after each character when the text has a delay. The one entry point for
  // every text drawn on the screen.
  void DrawText(std::string_view text, const CharacterWait& wait);
  // Shows the cursor at the text position (XOR cell in graphics, the hardware cursor in text
  // modes), and hides it.
  void ShowCursor();
  void HideCursor();

  // --- console output ---------------------------------------------------------------------
  // After the first mode set-up, bytes written to standard output are drawn at the console
  // cursor.
  bool console_on_screen() const { return console_on_screen_; }
  void set_console_on_screen(bool on) { console_on_screen_ = on; }
  void WriteConsole(std::string_view bytes);
  int16_t console_column = 0, console_row = 0;
  // One status row (rows from the top) of exactly the screen's columns, for the error report
  // and the debug display: drawn with the cell renderer in the given colours.
  void WriteRow(int16_t row, std::string_view text, uint32_t foreground, uint32_t background);
  // Text columns and rows of the whole screen in the cell renderer's font.
  int16_t ScreenColumns() const;
  int16_t ScreenRows() const;

  // One cell at a column and row from the top (the console's and the status rows' unit).
  void PutCellAt(int16_t column, int16_t row, uint8_t code);

 private:
  void PutCell(int32_t x, int32_t y, uint8_t code);
  void PutCellPixels(int32_t x, int32_t y, uint8_t code);
  // Packed modes of whole bytes per pixel take a row of a glyph as one span of row bytes.
  bool RowSpans() const;
  // Pixels from x on row y in `colours` (-1 leaves a pixel as it is), clipped to the window,
  // exclusive-or'ed while XOR drawing is on.
  void PutRow(int32_t x, int32_t y, const std::vector<int64_t>& colours);
  void PutGlyph(const FontCopy& font, int32_t x, int32_t y, uint8_t code, uint32_t colour);
  void WaitForSnow();
  void DrawLines(std::string_view text, const CharacterWait& wait);

  pc::Machine& machine_;
  DataSegment& data_;
  NearHeap& heap_;
  Video& video_;
  DrawingSurface& surface_;
  const ScriptSettings& settings_;
  Fonts fonts_;
  FontLookup lookup_;
  std::string font_name_ = "f0";
  CellFont cell_;
  CellWindow window_;
  bool console_on_screen_ = false;
  bool cursor_shown_ = false;
  TextPosition cursor_at_;
  std::vector<int64_t> row_colours_;  // the span being drawn
  std::vector<uint8_t> row_bytes_;
};

}  // namespace kesto
