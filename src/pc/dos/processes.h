// DOS processes: the PSP and environment of each program, the root process, EXEC of .COM and
// MZ .EXE programs, native programs, and termination with its clean-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace pc::dos {

class Dos;

class Processes {
 public:
  Processes(pc::Machine& machine, Dos& dos);
  ~Processes();

  uint16_t current_psp() const { return current_psp_; }
  void set_current_psp(uint16_t psp) { current_psp_ = psp; }
  uint16_t root_psp() const { return root_psp_; }
  uint16_t return_code() const { return return_code_; }
  const std::string& last_failure() const { return last_failure_; }

 private:
  pc::Machine& machine_;
  Dos& dos_;
  uint16_t root_psp_ = 0;
  uint16_t current_psp_ = 0;
  uint16_t return_code_ = 0;
  std::string last_failure_;
};

}  // namespace pc::dos
