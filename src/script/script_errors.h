// The script error report: the message tables and the two forms of a report (three centred
// status lines on screen that wait for a key, or one line on standard error in batch error
// mode, which ends the program).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/error_messages.h"

namespace kesto {

class Program;

class ScriptErrors {
 public:
  explicit ScriptErrors(Program& program) : program_(program) {}

  void ReportScriptError(int code);
  // Reports a message of another module (a mode the hardware cannot show) as a script error.
  void ReportScriptMessage(std::string_view message);

  // While script text runs on behalf of a DOS program, an error ends that run at once and its
  // code goes back to the program instead of being shown.
  void BeginDosRun() {
    in_dos_run_ = true;
    dos_run_error_ = 0;
  }
  int EndDosRun() {
    in_dos_run_ = false;
    return dos_run_error_;
  }
  // Runs for programs nest (a program started from script text that runs for a program):
  // the state of the outer run is kept while an inner one runs.
  struct DosRunState {
    bool active = false;
    int error = 0;
  };
  DosRunState dos_run_state() const { return {in_dos_run_, dos_run_error_}; }
  void set_dos_run_state(DosRunState state) {
    in_dos_run_ = state.active;
    dos_run_error_ = state.error;
  }

 private:
  void Report(int code, std::string_view message, std::string_view file);
  void ReportOnScreen(std::string_view message, std::string_view file, std::string_view line);
  [[noreturn]] void ReportInBatch(std::string_view message, std::string_view file,
                                  std::string_view line);

  Program& program_;
  bool in_dos_run_ = false;
  int dos_run_error_ = 0;
};

}  // namespace kesto
