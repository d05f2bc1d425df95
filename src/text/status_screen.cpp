// The status rows of the error report and the debug display, drawn through the text module.
#include "text/status_screen.h"

#include <vector>

#include "memory/debug_line.h"
#include "startup/program.h"
#include "text/text_module.h"
#include "video/video.h"

namespace kesto {
namespace {

// Three components of 63 sum to 189, and the test against it is strict, so in an all-white palette
// no entry counts as dark and the foreground stays 0.
constexpr int kBrightnessLimit = 189;  // a foreground darker than three components of 63

struct StatusColours {
  uint32_t foreground = 0, background = 0;
};

// True in text modes, above 8 bits per pixel and below 16 colours; the palette is then not
// searched.
bool FixedPalette(const DrawingSurface& s) {
  return s.text_mode() || s.bits_per_pixel > 8 || s.max_colour < 15;
}

// With a fixed palette the foreground keeps its initial 0. Otherwise one pass over the entries
// compares the sums of their components.
StatusColours ReportColours(Program& program) {
  DrawingSurface& s = program.video().surface();
  StatusColours c;
  if (FixedPalette(s)) {
    c.background = s.max_colour;
    return c;
  }
  const uint16_t count = static_cast<uint16_t>(s.max_colour + 1);
  std::vector<uint8_t> rgb(size_t{count} * 3);
  program.video().palette().ReadEntriesRgb(rgb.data(), 0, count);
  int brightest = -1, darkest = kBrightnessLimit;
  for (uint16_t i = 0; i < count; ++i) {
    const int sum = rgb[i * 3] + rgb[i * 3 + 1] + rgb[i * 3 + 2];
    // On a tie the last entry wins here and the first wins below, so 16 equally black entries
    // still give two different indexes, background 15 and foreground 0.
    if (sum >= brightest) {
      brightest = sum;
      c.background = i;
    }
    if (sum < darkest) {
      darkest = sum;
      c.foreground = i;
    }
  }
  return c;
}

}  // namespace

// The clip and the font chosen here stay in force afterwards; nothing in this function puts them
// back.
uint16_t PrepareStatusScreen(Program& program) {
  DrawingSurface& s = program.video().surface();
  s.clip = s.limits;
  TextModule& text = program.text();
  text.set_font_name("f0");
  text.SelectFont();
  return static_cast<uint16_t>(text.ScreenColumns());
}

void DrawStatusRows(Program& program, const std::array<std::string, 3>& rows) {
  const StatusColours c = ReportColours(program);
  DrawingSurface& s = program.video().surface();
  const bool was_xor = s.xor_drawing;
  // With xor left on, the rows would mix with the pixels already there.
  s.xor_drawing = false;
  for (int16_t row = 0; row < 3; ++row) {
    program.text().WriteRow(row, rows[static_cast<size_t>(row)], c.foreground, c.background);
  }
  s.xor_drawing = was_xor;
}

void ClearStatusRows(Program& program) {
  DrawingSurface& s = program.video().surface();
  // Unlike the xor flag, the text background is not restored and remains 0.
  s.colours.text_background = 0;
  const bool was_xor = s.xor_drawing;
  s.xor_drawing = false;
  for (int16_t row = 0; row < 3; ++row) program.text().WriteRow(row, "", s.colours.text, 0);
  s.xor_drawing = was_xor;
}

void DrawDebugRows(Program& program, std::string_view statement) {
  DrawingSurface& s = program.video().surface();
  TextModule& text = program.text();
  // drawing into a picture: the screen's surface for the output
  const bool swapped = s.redirection_active() && s.drawing_redirected;
  if (swapped) s.SwapImageDrawing();
  // Saved after the swap and put back before the second one, so both steps act on the same surface
  // state.
  const ClipRect clip = s.clip;
  const DrawingColours colours = s.colours;
  const bool was_xor = s.xor_drawing;
  const TextPosition position = text.position;
  s.clip = s.limits;
  s.xor_drawing = false;
  text.ComputeCellWindow();
  // With 256 colours entry 15 is used, otherwise the highest one, such as 1 where there are two.
  const uint32_t colour = s.max_colour == 255 ? 15 : s.max_colour;
  const int16_t columns = text.ScreenColumns(), rows = text.ScreenRows();
  // Two rows are needed to keep rows - 2 from going negative; 25 rows give rows 23 and 24.
  if (columns > 0 && rows >= 2) {
    const auto width = static_cast<uint16_t>(columns);
    text.WriteRow(static_cast<int16_t>(rows - 2), DebugStatementRow(statement, width), colour, 0);
    text.WriteRow(static_cast<int16_t>(rows - 1),
                  DebugMemoryRow(CurrentMemoryFigures(program.handles(), program.heap()), width),
                  colour, 0);
  }
  s.clip = clip;
  s.colours = colours;
  s.xor_drawing = was_xor;
  text.position = position;
  // Needed again because the clip has just changed back.
  text.ComputeCellWindow();
  if (swapped) s.SwapImageDrawing();
}

}  // namespace kesto
