// The interpreter as one object: it holds the machine it runs on and owns every subsystem
// module, plus the few flags that every module reads (stop flag, exit code, batch error mode).
// Modules get the Program (or the modules they need) when they are made; there are no globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc {
class Machine;
}

namespace kesto {

class Startup;
class CurrentScript;
class ScriptEngine;
class ScriptErrors;
class DosCalls;

// Values of the stop flag.
inline constexpr int16_t kStopNone = 0;      // running
inline constexpr int16_t kStopScript = 1;    // stop the running script
inline constexpr int16_t kStopRestart = -1;  // stop and restart the interpreter

// Build settings held in the program image; a binding tool fills them for a bound program.
struct BuildSettings {
  std::string bound_name;            // 8.3 name of this program, empty for the plain interpreter
  bool ignore_command_line = false;  // command-line words are not read at all
};

class Program {
 public:
  Program(pc::Machine& machine, BuildSettings settings);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pc::Machine& machine() { return machine_; }
  const BuildSettings& build_settings() const { return settings_; }

  // --- modules -------------------------------------------------------------------------
  DosCalls& dos() { return *dos_; }
  Startup& startup() { return *startup_; }
  CurrentScript& script() { return *script_; }
  ScriptEngine& engine() { return *engine_; }
  ScriptErrors& errors() { return *errors_; }

  // --- state every module reads ----------------------------------------------------------
  int16_t stop_flag() const { return stop_flag_; }
  void set_stop_flag(int16_t flag) { stop_flag_ = flag; }
  bool stopping() const { return stop_flag_ != kStopNone; }
  // Set together with the stop flag when a key or a reported error stopped the script.
  bool stopped_by_user() const { return stopped_by_user_; }
  void set_stopped_by_user(bool on) { stopped_by_user_ = on; }
  uint16_t exit_code() const { return exit_code_; }
  void set_exit_code(uint16_t code) { exit_code_ = code; }
  // Batch error mode (option d): script errors go to standard error and end the program.
  bool batch_errors() const { return batch_errors_; }
  void set_batch_errors(bool on) { batch_errors_ = on; }

  // --- ways out --------------------------------------------------------------------------
  // Ends the process with `code`; a negative code prints the memory report first and exits
  // with (-code) & 0x7FFF. Closes every file and shuts the memory manager down on the way.
  [[noreturn]] void ExitProgram(int32_t code);
  // Prints "\r\nABORT:- ", the message and "\r\n" through DOS, then ExitProgram(1).
  [[noreturn]] void Abort(std::string_view message);
  // The fatal reports of the memory manager and near heap: restores the text screen, prints
  // `report` through DOS as it is (the caller supplies its line ends) and ends with code 1.
  [[noreturn]] void FatalReport(std::string_view report);
  // Returns the display to the exit text mode (at exit, in batch error mode, fatal reports).
  void RestoreTextScreen();
  // Reports script error 1-26, or load error 129-136 with the file name last tried: on screen,
  // or in batch error mode on standard error, ending the program.
  void ReportScriptError(int code);

 private:
  pc::Machine& machine_;
  BuildSettings settings_;
  int16_t stop_flag_ = kStopNone;
  bool stopped_by_user_ = false;
  uint16_t exit_code_ = 0;
  bool batch_errors_ = false;

  // Modules, in construction order; a module may use those above it in its constructor.
  std::unique_ptr<DosCalls> dos_;
  std::unique_ptr<ScriptErrors> errors_;
  std::unique_ptr<CurrentScript> script_;
  std::unique_ptr<ScriptEngine> engine_;
  std::unique_ptr<Startup> startup_;
};

}  // namespace kesto
