// The timer's commands and what it gives the other modules: timer, wait and waitkey (one
// handler), the elapsed system variable and the re-arming by set nocli off.
#pragma once

namespace kesto {

class Program;
class WordList;

// timer: marks the time the next wait measures from.
void CommandTimer(Program& program, WordList& words);
// wait / waitkey [n [target]]: without n, waits for a key; with n, until n hundredths after
// the timer mark (when one is pending) or the start of the command, a key ending it early.
// When the time ran out, the target word is the conditional branch's.
void CommandWait(Program& program, WordList& words);

// Registers @elapsed and the set nocli action.
void ConnectTimer(Program& program);

}  // namespace kesto
