// The entry point the host calls: runs the interpreter as a DOS process on the machine, from
// its start-up sequence to its exit, and gives back the process's exit code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "startup/program.h"

namespace pc {
class Machine;
}

namespace kesto {

struct InterpreterLaunch {
  // The DOS command tail as the program sees it in its PSP: the text after the program name,
  // normally starting with a blank (" demo.kl intro /d"). At most 126 characters reach DOS.
  std::string command_tail;
  // The program's own DOS path; a bound program runs under its own name (e.g. "C:\SHOW.EXE").
  std::string dos_path = "C:\\KESTORT.EXE";
  // The build settings of the image: empty for the plain interpreter, filled for a bound one.
  BuildSettings settings;
};

// The launch for a command line whose first word names the library file `library_dos_path`,
// given the first bytes of that file: a bound program (an image the binding tool made) runs as
// that program, under its own path and with its build settings, the first word dropped from
// the command tail; anything else runs the plain interpreter with the whole command line.
InterpreterLaunch LaunchFor(const std::string& library_dos_path,
                            std::span<const uint8_t> file_start,
                            const std::vector<std::string>& words);

// Starts the interpreter as a native DOS process through the machine's DOS and runs it to its
// end. Gives the exit code (255 when not even the process could be made).
uint8_t RunInterpreter(pc::Machine& machine, const InterpreterLaunch& launch);

}  // namespace kesto
