// The drawing commands on the surface: point, line, box, rect, circle, flood, getcolor, tran.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandPoint(Program& program, WordList& words);
void CommandLine(Program& program, WordList& words);
void CommandBox(Program& program, WordList& words);
void CommandRect(Program& program, WordList& words);
void CommandCircle(Program& program, WordList& words);
void CommandFlood(Program& program, WordList& words);
void CommandGetcolor(Program& program, WordList& words);
void CommandTran(Program& program, WordList& words);

}  // namespace kesto
