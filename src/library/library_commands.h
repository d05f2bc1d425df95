// The library commands: openkl opens another library, closekl closes it so that loads look
// on disk only, resetkl reopens the library the program started with.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandOpenkl(Program& program, WordList& words);
void CommandClosekl(Program& program, WordList& words);
void CommandResetkl(Program& program, WordList& words);

}  // namespace kesto
