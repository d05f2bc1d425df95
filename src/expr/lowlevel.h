// The low-level commands: int (a software interrupt with register values in and out), out (I/O
// ports), poke, pokew, pokel (bytes, words and long words into memory) and movemem (memory
// copies in 32 KB steps). Each is a command table handler.
#pragma once

#include <cstdint>

namespace kesto {

class Program;
class WordList;

// Machine code run as a command, and interrupt handlers reached from int, are stopped after
// this many instructions (about 40 seconds of the machine's time) with a fatal report.
inline constexpr uint64_t kMachineCodeBudget = 200'000'000;

void CommandInt(Program& program, WordList& words);
void CommandOut(Program& program, WordList& words);
void CommandPoke(Program& program, WordList& words);
void CommandPokew(Program& program, WordList& words);
void CommandPokel(Program& program, WordList& words);
void CommandMovemem(Program& program, WordList& words);

}  // namespace kesto
