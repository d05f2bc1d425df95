// kestort: plays a presentation library on the virtual PC, in a window or headless.
#include <fstream>
#include <vector>

#include "host/host_runner.h"
#include "pc/dos/dos.h"
#include "startup/run_interpreter.h"

int main(int argc, char** argv) {
  return host::RunHostMain(
      argc, argv, host::ProgramKind::kLibrary,
      [](pc::Machine& machine, const host::ProgramStart& start) {
        // The first bytes of the library file tell a bound program from a plain library.
        std::vector<uint8_t> head(128, 0);
        if (!start.dos_path.empty()) {
          std::ifstream file(machine.dos().ResolveDosPath(start.dos_path).path, std::ios::binary);
          file.read(reinterpret_cast<char*>(head.data()),
                    static_cast<std::streamsize>(head.size()));
          head.resize(static_cast<size_t>(file.gcount()));
        }
        return kesto::RunInterpreter(machine, kesto::LaunchFor(start.dos_path, head, start.words));
      });
}
