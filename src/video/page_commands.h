// The page, scrolling, window and offset commands.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandSetpage(Program& program, WordList& words);
void CommandRevpage(Program& program, WordList& words);
void CommandSetupscr(Program& program, WordList& words);
void CommandResetscr(Program& program, WordList& words);
void CommandPan(Program& program, WordList& words);
void CommandSplit(Program& program, WordList& words);
void CommandOffset(Program& program, WordList& words);
void CommandPosition(Program& program, WordList& words);
void CommandWindow(Program& program, WordList& words);
void CommandClearscr(Program& program, WordList& words);
// The page and offset system variables and the per-run resets.
void ConnectPages(Program& program);

}  // namespace kesto
