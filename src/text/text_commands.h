// The text and font commands, and the hooks that tie the text module into the program.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandFload(Program& program, WordList& words);
void CommandFont(Program& program, WordList& words);
void CommandFgaps(Program& program, WordList& words);
void CommandFstyle(Program& program, WordList& words);
void CommandText(Program& program, WordList& words);
void CommandCursor(Program& program, WordList& words);
// The run's start and end, mode changes, the window, set keywords, system variables, width
// functions and standard output.
void ConnectText(Program& program);

}  // namespace kesto
