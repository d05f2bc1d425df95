// The animation and motion commands: dload and putdff (frame animations), fly, float and
// endfloat (clips moved along a line), move (a screen area copied elsewhere).
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandDload(Program& program, WordList& words);
void CommandPutdff(Program& program, WordList& words);
void CommandFly(Program& program, WordList& words);
void CommandFloat(Program& program, WordList& words);
void CommandEndfloat(Program& program, WordList& words);
void CommandMove(Program& program, WordList& words);

}  // namespace kesto
