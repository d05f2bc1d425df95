// The host command line: "--name[=value]" words before the program's own words, read into
// HostOptions. Reading is purely syntactic; files and folders are checked when the run is
// prepared (run_setup.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/frame_fit.h"
#include "pc/clock.h"

namespace host {

// What the first program word names.
enum class ProgramKind {
  kLibrary,     // kestort: the library file; every program word goes into the command tail
  kDosProgram,  // dosrun: a .COM or .EXE file; the words after it are the command tail
};

struct DriveOption {
  char letter = 'C';  // upper case
  std::string dir;    // host folder
};

struct ScreenshotOption {
  std::string path;
  std::optional<uint64_t> at_ticks;  // none: at the end of the run
};

struct KeySource {
  bool is_file = false;
  std::string text;  // the script itself, or the file's path
};

struct HostOptions {
  std::optional<bool> window;         // --window / --headless; none: window if a display
  std::optional<pc::ClockMode> time;  // none: real in a window, virtual headless
  std::string machine;                // profile name; empty: the default profile
  std::optional<uint32_t> vram_kb;    // --vram: display memory; none: the profile's
  std::optional<uint32_t> xms_kb;     // --xms, --ems: memory of the drivers; none: the profile's
  std::optional<uint32_t> ems_kb;
  bool no_mouse = false;  // --nomouse: the machine has no mouse driver
  std::vector<DriveOption> drives;
  uint64_t disk_quota_mb = 1024;  // how much each writable drive may grow; 0: no limit
  std::vector<KeySource> keys;
  std::vector<ScreenshotOption> screenshots;
  std::string text_dump;
  std::string record;  // .gif or .mp4
  std::string audio;   // .wav
  std::optional<uint64_t> max_ticks;
  std::optional<uint64_t> cpu_speed;  // instructions per virtual second
  std::string debug_channels;
  int scale = 0;  // initial window scale; 0: fit the desktop
  bool fullscreen = false;
  std::optional<Aspect> aspect;  // none: native for PNG and GIF, 4:3 for MP4 and the window
  bool help = false;
  bool keys_help = false;  // --keys=help: list the key names
  bool version = false;

  // The program's words: the library or program file first (when given), then the rest.
  std::vector<std::string> program_words;
  int program_file_index = -1;  // index of the library/program word, -1 when absent
};

// Reads args (without the executable's name). Returns false with one clear line in `error`
// naming the bad word.
bool ParseHostOptions(std::span<const std::string> args, ProgramKind kind, HostOptions& options,
                      std::string& error);

// The --help text: usage line for `tool`, every host option, the machine profiles.
std::string HelpText(std::string_view tool, ProgramKind kind);

}  // namespace host
