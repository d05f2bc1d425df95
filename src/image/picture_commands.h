// Loading pictures and clips into buffers, and saving pictures.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandPload(Program& program, WordList& words);
void CommandCload(Program& program, WordList& words);
void CommandPsave(Program& program, WordList& words);

}  // namespace kesto
