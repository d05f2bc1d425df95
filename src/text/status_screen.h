// The program's own lines on the screen, drawn with the cell renderer in the mode on screen:
// the three status rows of a script error report and the two rows of the debug display.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

class Program;

// Columns of the status rows: the text columns of the whole screen in the built-in font.
// Prepares the screen for a report: the whole screen as the window, the built-in font.
uint16_t PrepareStatusScreen(Program& program);
// Draws the rows from the top of the screen in the report's colours (the palette's brightest
// entry behind its darkest, or the highest colour behind 0 where the palette is fixed).
void DrawStatusRows(Program& program, const std::array<std::string, 3>& rows);
// Blanks the three rows on background 0.
void ClearStatusRows(Program& program);
// The debug display: the statement and the memory figures on the last two rows.
void DrawDebugRows(Program& program, std::string_view statement);

}  // namespace kesto
