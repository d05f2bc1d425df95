// The command table: the 107 commands of the script language sorted by name, each with its
// minimum word count (the command word included) and its handler. The statement loop finds a
// command with FindCommand and checks the count before the handler runs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kesto {

class Program;
class WordList;

// A command handler gets the word list of its statement; it reads its arguments through the
// value conversions, reports errors with ReportScriptError and may set the stop flag.
using CommandHandler = void (*)(Program& program, WordList& words);

struct CommandEntry {
  std::string_view name;
  uint16_t min_words;      // words including the command word; fewer is error 5
  CommandHandler handler;  // null while the command's subsystem is not built: error 4
};

inline constexpr int kCommandCount = 107;

// The table in byte order of the names (entry numbers are 1-based: entry i is table[i - 1]).
const std::array<CommandEntry, kCommandCount>& CommandTable();

// The entry number (1 to 107) of a command name, or 0 when it is not a command.
uint16_t FindCommand(std::string_view name);

// The entry of a number FindCommand gave.
const CommandEntry& CommandAt(uint16_t number);

}  // namespace kesto
