// The commands that store values: set (settings, variables, numbered argument slots, far
// memory), global and local. Each takes its pairs of words in order and stops at the first bad
// pair with error 22; the pairs before it stay applied.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandSet(Program& program, WordList& words);
void CommandGlobal(Program& program, WordList& words);
void CommandLocal(Program& program, WordList& words);

}  // namespace kesto
