// Code page 437, the character set of the PC's display and of DOS names, as Unicode; and
// UTF-8 output. The host names of DOS files, the text dump of the screen and the font
// converter all map through this one table.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode code point the display shows for a code page 437 character (the control
// codes are the glyphs the display draws for them; 00h is a blank).
char32_t Cp437ToUnicode(uint8_t c);

// The code page 437 byte whose character is `c`, or -1 when it has none (80h-FFh and the
// printable ASCII range only: the control-code glyphs are not mapped back).
int UnicodeToCp437(char32_t c);

// Appends `c` (below 10000h) to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace pc
