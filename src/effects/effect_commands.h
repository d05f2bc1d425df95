// The transition commands: fade and pfade (one handler: a picture buffer onto the clip
// window), cfade (a clip buffer at a position) and edge (the edge line).
#pragma once

namespace kesto {

class Program;
class WordList;

// fade / pfade effect [buffer [speed [delay]]]
void CommandPfade(Program& program, WordList& words);
// cfade effect x y buffer [speed [delay]]
void CommandCfade(Program& program, WordList& words);
// edge on|off [colour]
void CommandEdge(Program& program, WordList& words);

}  // namespace kesto
