// dosrun: runs a DOS program (.COM or .EXE) on the virtual PC with the host's options; its
// console output goes to standard output and its exit code becomes the process's.
#include <cstdio>

#include "host/host_runner.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  return host::RunHostMain(argc, argv, host::ProgramKind::kDosProgram,
                           [](pc::Machine& machine, const host::ProgramStart& start) {
                             pc::dos::ProgramOutcome outcome =
                                 machine.dos().LoadAndRun(start.dos_path, start.command_tail);
                             if (outcome.dos_error != 0) {
                               std::fprintf(stderr, "dosrun: cannot load %s: DOS error %u\n",
                                            start.dos_path.c_str(), unsigned(outcome.dos_error));
                               return host::kExitProgramFailed;
                             }
                             if (!outcome.run.ok()) {
                               std::fprintf(stderr, "dosrun: %s failed: %s\n",
                                            start.dos_path.c_str(), outcome.run.message.c_str());
                               return host::kExitProgramFailed;
                             }
                             return int(outcome.exit_code);
                           });
}
