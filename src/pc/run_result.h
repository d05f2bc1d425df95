// The outcome of running emulated code, and the two ways a run is ended from outside.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc {

enum class RunStatus {
  kOk,                  // the code returned to its caller
  kInvalidInstruction,  // the CPU met an opcode it cannot execute
  kBadMemoryAccess,     // an access outside the address space
  kBudgetExhausted,     // ran more instructions than the caller allowed
  kHalted,              // HLT with interrupts disabled: nothing can wake it
  kTerminated,          // the running DOS process ended (int 21h 4Ch) inside the run
  kCpuError,            // the emulator itself failed
};

struct RunResult {
  RunStatus status = RunStatus::kOk;
  std::string message;  // what happened and at which CS:IP, for failures
  bool ok() const { return status == RunStatus::kOk; }
};

// Thrown out of a poll point when the host ends the run (time limit, window closed, signal).
// It unwinds the native program and every emulation level to the host's top level; it is
// never used for script errors or ordinary control flow.
struct MachineStop {
  MachineStop() = default;
  MachineStop(int code, std::string text, bool waiting = false, std::vector<std::string> lines = {})
      : exit_code(code),
        message(std::move(text)),
        waiting_for_key(waiting),
        shown(std::move(lines)) {}

  int exit_code = 0;
  std::string message;
  // The run ends because the program waits for a key that cannot come: the host then shows
  // what the screen said. `shown` holds those lines when the program knows them (text drawn
  // in a graphics mode); otherwise the host reads the text screen.
  bool waiting_for_key = false;
  std::vector<std::string> shown;
};

// Thrown when a native program ends its process through DOS (int 21h 4Ch); caught by the DOS
// kernel where that native program was started.
struct ProcessExit {
  uint16_t process_psp = 0;
  uint8_t exit_code = 0;
};

}  // namespace pc
