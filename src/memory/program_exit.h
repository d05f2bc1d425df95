// What the memory manager needs of the program to end it after a fatal report: put the text
// screen back and leave through ExitProgram. kesto::Program provides both; tests supply their
// own.
#pragma once

#include <cstdint>

namespace kesto {

class ProgramExit {
 public:
  virtual ~ProgramExit() = default;
  // Returns the display to the exit text mode.
  virtual void RestoreTextScreen() = 0;
  // Ends the process; a negative code prints the memory report first and exits with
  // (-code) & 0x7FFF.
  [[noreturn]] virtual void ExitProgram(int32_t code) = 0;
  // Whether ExitProgram has begun: a fatal condition met then reports nothing more.
  virtual bool exiting() const { return false; }
};

}  // namespace kesto
