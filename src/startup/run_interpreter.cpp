// The interpreter as a native DOS process: DOS builds its PSP, environment and memory, and the
// start-up sequence runs as the process's main.
#include "startup/run_interpreter.h"

#include "memory/data_segment.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "startup/startup.h"

namespace kesto {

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
