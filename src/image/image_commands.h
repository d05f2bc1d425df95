// The picture and clip buffer commands.
#pragma once

#include <cstdint>

namespace kesto {

class Program;
class WordList;

void CommandPnewbuf(Program& program, WordList& words);
void CommandPgetbuf(Program& program, WordList& words);
void CommandCgetbuf(Program& program, WordList& words);
void CommandPutup(Program& program, WordList& words);
void CommandTile(Program& program, WordList& words);
void CommandPsetbuf(Program& program, WordList& words);
void CommandPfree(Program& program, WordList& words);
void CommandCfree(Program& program, WordList& words);
void CommandDfree(Program& program, WordList& words);
void CommandFfree(Program& program, WordList& words);
// The normal put of the clip list `list` (the slot put) at the current point, which moves by
// the clip's offsets first; used by putup, tile, fly and float.
void PutClip(Program& program, uint16_t list);
// Drawing into an image ends before the image goes, and with the run.
void ConnectImages(Program& program);

}  // namespace kesto
