// The commands that call other scripts and programs: call, link, merge (calls_commands.cpp) and
// exec (exec.cpp). Each is a command table handler.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandCall(Program& program, WordList& words);
void CommandLink(Program& program, WordList& words);
void CommandMerge(Program& program, WordList& words);
void CommandExec(Program& program, WordList& words);

}  // namespace kesto
