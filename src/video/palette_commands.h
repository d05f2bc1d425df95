// The colour commands: color, mode, palette, setcolor, chgcolor, setrgb, cycle and spread,
// and the wiring of the color system variable and set blink.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandColor(Program& program, WordList& words);
void CommandMode(Program& program, WordList& words);
void CommandPalette(Program& program, WordList& words);
void CommandSetcolor(Program& program, WordList& words);
void CommandChgcolor(Program& program, WordList& words);
void CommandSetrgb(Program& program, WordList& words);
// palette_fade_commands.cpp
void CommandCycle(Program& program, WordList& words);
void CommandSpread(Program& program, WordList& words);

// The color system variable reads the drawing colour; set blink switches text blinking.
void ConnectPalette(Program& program);

}  // namespace kesto
