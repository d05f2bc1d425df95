// The shared main of kestort and dosrun: reads the host options, prepares the run, builds the
// virtual PC, runs the program on it under the host session, finishes the captures and gives
// the exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host_options.h"

namespace pc {
class Machine;
}

namespace host {

// What the program is started with.
struct ProgramStart {
  std::string dos_path;      // the program's (or library's) file as DOS names it; may be empty
  std::string command_tail;  // the PSP's command tail, leading blank included
  std::vector<std::string> words;
};

// Runs the program on the machine and gives its exit code. It may end early through
// pc::MachineStop, thrown at a poll point by the host.
using ProgramEntry = std::function<int(pc::Machine&, const ProgramStart&)>;

// Exit codes of the host itself.
inline constexpr int kExitBadUsage = 2;
inline constexpr int kExitTimeLimit = 124;
inline constexpr int kExitProgramFailed = 125;

int RunHostMain(int argc, char** argv, ProgramKind kind, const ProgramEntry& entry);

}  // namespace host
