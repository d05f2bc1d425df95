// kestort: plays a presentation library on the virtual PC, in a window or headless.
#include <cstdio>

#include "host/host_runner.h"

int main(int argc, char** argv) {
  return host::RunHostMain(argc, argv, host::ProgramKind::kLibrary,
                           [](pc::Machine&, const host::ProgramStart&) {
                             // The interpreter's entry point is wired in here once it is built.
                             std::fprintf(stderr, "kestort: the interpreter is not built yet\n");
                             return host::kExitProgramFailed;
                           });
}
