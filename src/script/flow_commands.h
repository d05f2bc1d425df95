// The flow control commands: conditions and blocks, jumps and subroutines, counted loops,
// inline data, key bindings and exit. Each is a command table handler.
#pragma once

namespace kesto {

class Program;
class WordList;

// if, ifmem, ifvideo, ifkey, ifmouse, else, endif
void CommandIf(Program& program, WordList& words);
void CommandIfmem(Program& program, WordList& words);
void CommandIfvideo(Program& program, WordList& words);
void CommandIfkey(Program& program, WordList& words);
void CommandIfmouse(Program& program, WordList& words);
void CommandElse(Program& program, WordList& words);
void CommandEndif(Program& program, WordList& words);
// goto, gosub, return, pop, exit
void CommandGoto(Program& program, WordList& words);
void CommandGosub(Program& program, WordList& words);
void CommandReturn(Program& program, WordList& words);
void CommandPop(Program& program, WordList& words);
void CommandExit(Program& program, WordList& words);
// mark, loop, break
void CommandMark(Program& program, WordList& words);
void CommandLoop(Program& program, WordList& words);
void CommandBreak(Program& program, WordList& words);
// data, databegin, dataend, dataskip
void CommandData(Program& program, WordList& words);
void CommandDatabegin(Program& program, WordList& words);
void CommandDataend(Program& program, WordList& words);
void CommandDataskip(Program& program, WordList& words);
// when
void CommandWhen(Program& program, WordList& words);

}  // namespace kesto
