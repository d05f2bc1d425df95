// The interpreter as a native DOS process: DOS builds its PSP, environment and memory, and the
// start-up sequence runs as the process's main.
#include "startup/run_interpreter.h"

#include "library/bound_image.h"
#include "memory/data_segment.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "startup/startup.h"

namespace kesto {

InterpreterLaunch LaunchFor(const std::string& library_dos_path,
                            std::span<const uint8_t> file_start,
                            const std::vector<std::string>& words) {
  InterpreterLaunch launch;
  const std::optional<BoundSettings> bound = ReadBoundSettings(file_start);
  const bool is_bound = bound && !bound->program_name.empty();
  for (size_t i = is_bound ? 1 : 0; i < words.size(); ++i) launch.command_tail += " " + words[i];
  if (is_bound) {
    launch.dos_path = library_dos_path;
    launch.settings.bound_name = bound->program_name;
    launch.settings.ignore_command_line = bound->ignore_command_line;
  }
  return launch;
}

uint8_t RunInterpreter(pc::Machine& machine, const InterpreterLaunch& launch) {
  pc::dos::NativeProgram program;
  program.dos_path = launch.dos_path;
  // The image holds the static area of the data segment, which follows the PSP.
  program.image_paragraphs = (data_layout::kStaticEnd + 15) / 16;
  program.main = [&machine, &launch](uint16_t psp) {
    Program interpreter(machine, launch.settings);
    interpreter.startup().Main(psp);
  };
  return machine.dos().RunNativeProgram(program, launch.command_tail);
}

}  // namespace kesto
