// dosrun: runs a DOS program (.COM or .EXE) on the virtual PC with the host's options; its
// console output goes to standard output and its exit code becomes the process's. The program
// runs as long as it likes: only --max-time, a signal or the window ends it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_runner.h"
#include "library/bound_image.h"
#include "pc/dos/dos.h"
#include "pc/dos/memory_arena.h"
#include "pc/machine.h"

namespace {

// Why DOS could not load the program, in words.
std::string LoadProblem(uint16_t dos_error) {
  switch (dos_error) {
    case pc::dos::kErrFileNotFound:
    case pc::dos::kErrPathNotFound:
      return "file not found";
    case pc::dos::kErrAccessDenied:
      return "access denied (a folder, a device, or more than 640 KB)";
    case pc::dos::kErrNoMemory:
      return "not enough memory";
    case pc::dos::kErrBadFormat:
      return "bad EXE header (the file is cut short or not a program)";
    default:
      return "DOS error " + std::to_string(dos_error);
  }
}

// A presentation bound into a program file holds our own small stub, which needs the
// interpreter around it.
bool IsBoundPresentation(pc::Machine& machine, const std::string& dos_path) {
  std::vector<uint8_t> head(kesto::kBoundImageBytes, 0);
  std::ifstream file(machine.dos().ResolveDosPath(dos_path).path, std::ios::binary);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  std::optional<kesto::BoundSettings> bound = kesto::ReadBoundSettings(head);
  return bound && !bound->program_name.empty();
}

}  // namespace

int main(int argc, char** argv) {
  return host::RunHostMain(
      argc, argv, host::ProgramKind::kDosProgram,
      [](pc::Machine& machine, const host::ProgramStart& start) {
        if (IsBoundPresentation(machine, start.dos_path)) {
          std::fprintf(stderr,
                       "dosrun: %s is a bound presentation; play it with kestort (kestort "
                       "[HOST OPTIONS] FILE [TEXTNAMES...] [/OPTIONS])\n",
                       start.dos_path.c_str());
          return host::kExitBadUsage;
        }
        pc::dos::ProgramOutcome outcome =
            machine.dos().LoadAndRun(start.dos_path, start.command_tail, pc::kNoInstructionBudget);
        if (outcome.dos_error != 0) {
          std::fprintf(stderr, "dosrun: cannot load %s: %s\n", start.dos_path.c_str(),
                       LoadProblem(outcome.dos_error).c_str());
          return host::kExitProgramFailed;
        }
        if (!outcome.run.ok()) {
          std::fprintf(stderr, "dosrun: %s failed: %s\n", start.dos_path.c_str(),
                       outcome.run.message.c_str());
          return host::kExitProgramFailed;
        }
        return int(outcome.exit_code);
      });
}
