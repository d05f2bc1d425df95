// A run prepared from the host options: every file and folder checked, drives assigned, the
// program's file named by its DOS path, the command tail built and scripted input read. All
// of it happens before the machine starts, so bad input ends the run with exit code 2 and
// nothing half-done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/input_script.h"
#include "pc/clock.h"
#include "pc/profile.h"

namespace host {

inline constexpr size_t kMaxCommandTail = 126;

struct DriveMap {
  char letter = 'C';
  std::filesystem::path dir;  // absolute
  bool read_only = false;     // a folder the user did not map: the program's own
};

struct RunPlan {
  bool window = false;
  pc::ClockMode clock_mode = pc::ClockMode::kVirtual;
  pc::Profile profile;
  bool mouse_driver = true;
  std::vector<DriveMap> drives;   // C: first
  uint64_t disk_quota_bytes = 0;  // of each writable drive; 0: no limit
  // The full DOS path of the program's file as found (dosrun: the program to load; kestort:
  // the library, default extension included). Empty when no file was named.
  std::string program_dos_path;
  std::vector<std::string> program_words;  // after rewriting
  std::string command_tail;                // what the program's PSP holds, leading blank included
  std::vector<InputEvent> input;
  std::vector<ScreenshotOption> screenshots;
  std::string text_dump;
  std::string record;
  std::string audio;
  std::optional<uint64_t> max_ticks;
  uint64_t cpu_speed = pc::kDefaultCpuSpeed;
  std::string debug_channels;
  int scale = 0;
  bool fullscreen = false;
  std::optional<Aspect> aspect;
  std::string title;  // the presentation's (or program's) file name, for the window
};

// Whether a display is there to open a window on ($DISPLAY or $WAYLAND_DISPLAY set).
bool HaveDisplay();

// A DOS file name: 1 to 8 characters, optionally a dot and 1 to 3 more, none of them blanks,
// dots or the characters DOS reserves.
bool IsDosName(std::string_view name);

// Checks and completes the options. Returns false with one line in `error` that names the
// option or file at fault.
bool PrepareRun(const HostOptions& options, ProgramKind kind, RunPlan& plan, std::string& error);

}  // namespace host
