// The keyboard's commands and what it gives the other modules: getkey, and the key names that
// set esc and set space take.
#pragma once

namespace kesto {

class Program;
class WordList;

// getkey variable [form]: the pending key into a variable, as its code or (with a second
// word) its name; the pending key becomes 0. Never waits.
void CommandGetkey(Program& program, WordList& words);

// Lets the set keywords parse key names.
void ConnectKeyboard(Program& program);

}  // namespace kesto
