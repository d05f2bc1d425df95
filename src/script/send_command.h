// The send command: writes its words to a file or device in one go.
#pragma once

namespace kesto {

class Program;
class WordList;

// send NAME TEXT...: creates (or truncates) NAME, writes the texts one after another with
// nothing between them, then "\r\n", and closes it. Nothing happens when NAME cannot be made.
void CommandSend(Program& program, WordList& words);

}  // namespace kesto
