// The commands on handle lists: alloc, realloc, unlock, free, load and save. A word that names
// a variable is reduced to its base name first; variables these commands make are global.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandAlloc(Program& program, WordList& words);
void CommandRealloc(Program& program, WordList& words);
void CommandUnlock(Program& program, WordList& words);
void CommandFree(Program& program, WordList& words);
void CommandLoad(Program& program, WordList& words);
void CommandSave(Program& program, WordList& words);

}  // namespace kesto
