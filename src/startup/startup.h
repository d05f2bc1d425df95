// The process around the interpreter: memory sizing, the command line and its options, the
// banner, opening the library and running the first script, and the way out (restoring the
// screen and directory, the memory report, closing files, the exit code).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "startup/cpu_class.h"
#include "startup/near_segment_plan.h"

namespace kesto {

class Program;

// Settings the options and the start-up sequence leave for other modules.
struct StartupSettings {
  bool banner = true;
  bool keep_screen = false;      // option p: the first mode switch adopts the screen
  bool no_exit_restore = false;  // option e (or set exitclear off)
  bool memory_report = false;    // option f
  bool mouse_accel_off = false;  // option a
  bool biospal = false;          // option biospal
  bool no_retrace_wait = false;  // option r
  bool no_svga = false;          // option nosvga
  bool vesa_only = false;        // option vesa
  std::optional<int32_t> disk_limit_kb, ems_limit_kb, xms_limit_kb;
};

class Startup {
 public:
  explicit Startup(Program& program);

  // Program entry in the process whose PSP is `psp`: the start-up sequence, the first script
  // and the exit. Ends the process; never returns.
  [[noreturn]] void Main(uint16_t psp);

  // --- the ways out (Program forwards to these) ------------------------------------------
  [[noreturn]] void ExitProgram(int32_t code);
  bool exiting() const { return exiting_; }
  [[noreturn]] void Abort(std::string_view message);
  void RestoreTextScreen();
  // After the first script's run (or a batch-mode error): closes the library, restores the
  // screen and the start-up directory, and exits with the exit code.
  [[noreturn]] void EndProgram();

  // --- state other modules read ----------------------------------------------------------
  uint16_t psp() const { return psp_; }
  uint16_t data_segment() const { return data_segment_; }
  const CpuClass& cpu() const { return cpu_; }
  const std::vector<std::string>& words() const { return words_; }
  const std::string& library_name() const { return library_name_; }
  const std::string& script_name() const { return script_name_; }
  StartupSettings& settings() { return settings_; }
  // Video mode names as 16-bit values (first character low); -1 as 0xFFFF.
  uint16_t mode_on_screen() const { return mode_on_screen_; }
  uint16_t exit_text_mode() const { return exit_text_mode_; }
  const std::string& first_run_video_mode() const { return first_run_video_mode_; }
  uint16_t startup_video_mode() const { return startup_video_mode_; }
  void set_startup_video_mode(uint16_t mode) { startup_video_mode_ = mode; }
  bool screen_restored() const { return screen_restored_; }
  // The near space above the static data in paragraphs (what `set nearsegmentsize` compares
  // with), the first paragraph past the segment, and the limit `set nearsegmentsize` changes
  // (the new limit applies when the interpreter restarts).
  uint16_t near_segment_paragraphs() const { return near_room_; }
  uint16_t near_end() const { return near_end_; }
  uint16_t near_space_limit() const { return near_space_limit_; }
  void set_near_space_limit(uint16_t paragraphs) { near_space_limit_ = paragraphs; }
  // The near space a restart with limit `paragraphs` would give, as the memory allows.
  uint16_t NearRoomFor(uint16_t paragraphs) const;
  // The memory-used mark: the paragraph below the first block DOS gave after start, 0 = unset.
  uint16_t memory_mark() const { return memory_mark_; }
  void ForgetMemoryMark() { memory_mark_ = 0; }
  // Memory figures recorded at start and after each run.
  uint32_t recorded_memory_used() const { return recorded_memory_used_; }
  void RecordMemoryStatistics();

 private:
  enum class Sequence { kExit, kRestart };
  bool SizeMemory();
  void PrepareSegment();
  Sequence MainSequence();
  void ReadWords();
  void ApplyOption(std::string_view text);
  void TakeBoundLibraryName();
  void DetectVideo();
  void RecordStartupDirectory();
  void PrintBanner();
  Sequence OpenLibraryAndRun();
  void RestoreStartupDirectory();
  void ShutDown();
  void PrintMemoryReport();
  std::string EnvironmentProgramPath();

  Program& program_;
  uint16_t psp_ = 0;
  uint16_t data_segment_ = 0;
  uint16_t near_room_ = 0;
  uint16_t near_end_ = 0;
  uint16_t near_space_limit_ = kDefaultNearSpaceLimit;
  uint16_t memory_mark_ = 0;
  uint32_t recorded_memory_used_ = 0;
  CpuClass cpu_;
  std::vector<std::string> words_;
  std::vector<std::string> ordered_video_options_;  // p and v, in command-line order
  std::string library_name_;
  std::string script_name_;
  StartupSettings settings_;
  uint16_t mode_on_screen_ = 0;
  uint16_t exit_text_mode_ = 0;
  std::string first_run_video_mode_;
  uint16_t startup_video_mode_ = 0;
  std::string startup_directory_;
  bool screen_restored_ = false;
  bool exiting_ = false;  // ExitProgram has begun
  uint8_t exit_code_ = 0;
};

}  // namespace kesto
