// Preparing a run: folders for drives, the program file and its DOS name, the command tail,
// scripted input, and capture files that must be writable.
#include "host/run_plan.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {
namespace fs = std::filesystem;
namespace {

bool IsDosNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "X:..." names a DOS path, not a host one.
bool IsDosDrivePath(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Checks that `path` can be written without disturbing it: opened for appending, and
// removed again if it did not exist before.
bool CheckWritable(const std::string& option, const std::string& path, std::string& error) {
  std::error_code ec;
  bool existed = fs::exists(path, ec);
  if (existed && fs::is_directory(path, ec)) {
    error = "option --" + option + "=" + path + ": is a folder";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    error = "option --" + option + "=" + path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  if (!existed) std::remove(path.c_str());
  return true;
}

bool FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs{std::string(path)};
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0 && IsRegularFile(candidate)) return true;
  }
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

// A file by its name as DOS matches it: exactly, or one in the same folder whose name is the
// same but for case.
std::optional<fs::path> FindFileAnyCase(const fs::path& p) {
  if (IsRegularFile(p)) return p;
  std::error_code ec;
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string want = Upper(p.filename().string());
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (Upper(e.path().filename().string()) == want && IsRegularFile(e.path()))
      return dir / e.path().filename();
  }
  return std::nullopt;
}

// The host file a program word names: the word itself, or with the default extensions the
// program itself would try.
std::optional<fs::path> FindProgramFile(const std::string& word, ProgramKind kind) {
  if (kind == ProgramKind::kLibrary) {
    // The interpreter appends ".kl" to a library name without any dot.
    return FindFileAnyCase(word.find('.') == std::string::npos ? word + ".kl" : word);
  }
  if (std::optional<fs::path> p = FindFileAnyCase(word)) return p;
  if (fs::path(word).has_extension()) return std::nullopt;
  for (const char* ext : {".com", ".exe"}) {
    if (std::optional<fs::path> p = FindFileAnyCase(word + ext)) return p;
  }
  return std::nullopt;
}

// The DOS path of a host file, when it lies inside the drive's folder and every name on the
// way is a DOS name.
std::optional<std::string> DosPathInside(const fs::path& file, const DriveMap& drive) {
  fs::path rel = file.lexically_relative(drive.dir);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  std::string dos = std::string(1, drive.letter) + ":";
  for (const fs::path& part : rel) {
    if (!IsDosName(part.string())) return std::nullopt;
    dos += "\\" + Upper(part.string());
  }
  return dos;
}

bool SetUpDrives(const HostOptions& options, RunPlan& plan, std::string& error) {
  std::error_code ec;
  plan.drives.push_back({'C', fs::current_path(ec)});
  for (const DriveOption& d : options.drives) {
    fs::path dir = fs::weakly_canonical(fs::absolute(d.dir, ec), ec);
    if (ec || !fs::is_directory(dir, ec)) {
      error = "option --drive=" + std::string(1, d.letter) + ":" + d.dir + ": no such folder";
      return false;
    }
    if (d.letter == 'C') {
      plan.drives[0].dir = dir;
    } else {
      plan.drives.push_back({d.letter, dir});
    }
  }
  plan.drives[0].dir = fs::weakly_canonical(plan.drives[0].dir, ec);
  return true;
}

char FreeDriveLetter(const RunPlan& plan) {
  char letter = 'D';
  auto used = [&](char l) {
    return std::any_of(plan.drives.begin(), plan.drives.end(),
                       [&](const DriveMap& d) { return d.letter == l; });
  };
  while (letter <= 'Z' && used(letter)) ++letter;
  return letter;
}

// A library that is not there (or is a folder) still goes to the interpreter, which reports
// it in its own words: the name is given as DOS would reach it, through the drive holding the
// nearest folder on its way that exists, or through its folder mapped as a further drive.
bool PlaceMissingLibrary(RunPlan& plan, std::string& word, std::string& error) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(fs::absolute(word, ec), ec);
  fs::path base = target.parent_path();
  while (base.has_relative_path() && !fs::is_directory(base, ec)) base = base.parent_path();
  std::string rest;  // the names from the base folder to the library, upper-cased, DOS style
  for (const fs::path& part : target.lexically_relative(base)) rest += "\\" + Upper(part.string());
  for (const DriveMap& d : plan.drives) {
    fs::path rel = base.lexically_relative(d.dir);
    if (rel.empty() || *rel.begin() == "..") continue;
    std::string dos = std::string(1, d.letter) + ":";
    bool dos_names = true;
    for (const fs::path& part : rel) {
      if (part == ".") continue;
      dos_names = dos_names && IsDosName(part.string());
      dos += "\\" + Upper(part.string());
    }
    if (!dos_names) continue;
    word = dos + rest;
    plan.program_dos_path.clear();
    return true;
  }
  const char letter = FreeDriveLetter(plan);
  if (letter > 'Z') {
    error = "no drive letter left to reach " + word;
    return false;
  }
  // Only the library's own folder is mapped; when even that is missing the name points at a
  // drive letter nothing is mapped to, which DOS finds as little as the file.
  if (base == target.parent_path()) plan.drives.push_back({letter, base});
  word = std::string(1, letter) + ":" + rest;
  plan.program_dos_path.clear();
  return true;
}

// Makes the program's file reachable: kept as written when it is a plain DOS path inside C:,
// otherwise named through the drive it is on, or through its folder mapped as a new drive.
bool PlaceProgramFile(const HostOptions& options, ProgramKind kind, RunPlan& plan,
                      std::string& error) {
  std::string& word = plan.program_words[size_t(options.program_file_index)];
  if (IsDosDrivePath(word)) {
    plan.program_dos_path = word;
    return true;
  }
  std::optional<fs::path> found = FindProgramFile(word, kind);
  if (!found && kind == ProgramKind::kLibrary) return PlaceMissingLibrary(plan, word, error);
  const char* what = kind == ProgramKind::kLibrary ? "library file" : "program file";
  if (!found) {
    error = std::string(what) + " not found: " + word;
    return false;
  }
  std::error_code ec;
  fs::path file = fs::weakly_canonical(fs::absolute(*found, ec), ec);
  // The name the program is given keeps the user's choice of extension (none: the default).
  std::string given_name = fs::path(word).filename().string();
  std::string file_name = file.filename().string();
  if (!IsDosName(file_name)) {
    error = std::string(what) + " " + word + ": '" + file_name +
            "' is not a DOS file name (at most 8 characters, a dot and 3 more)";
    return false;
  }
  std::string name_for_dos = kind == ProgramKind::kLibrary ? given_name : file_name;

  for (const DriveMap& d : plan.drives) {
    std::optional<std::string> dos = DosPathInside(file, d);
    if (!dos) continue;
    // A relative word inside C: stays as written (with DOS separators).
    bool relative = !fs::path(word).is_absolute() && word.find("..") == std::string::npos;
    if (d.letter == 'C' && relative && kind == ProgramKind::kLibrary) {
      std::replace(word.begin(), word.end(), '/', '\\');
    } else {
      word = dos->substr(0, dos->rfind('\\') + 1) + Upper(name_for_dos);
    }
    plan.program_dos_path = *dos;
    return true;
  }
  // A further drive for the file's folder.
  const char letter = FreeDriveLetter(plan);
  if (letter > 'Z') {
    error = "no drive letter left to reach " + word;
    return false;
  }
  plan.drives.push_back({letter, file.parent_path(), true});
  word = std::string(1, letter) + ":\\" + Upper(name_for_dos);
  plan.program_dos_path = std::string(1, letter) + ":\\" + Upper(file_name);
  return true;
}

}  // namespace

bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

bool IsDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), IsDosNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsDosNameChar);
}

bool PrepareRun(const HostOptions& options, ProgramKind kind, RunPlan& plan, std::string& error) {
  plan.window = options.window.value_or(HaveDisplay());
  plan.clock_mode =
      options.time.value_or(plan.window ? pc::ClockMode::kReal : pc::ClockMode::kVirtual);
  plan.profile = options.machine.empty() ? pc::DefaultProfile() : *pc::FindProfile(options.machine);
  if (options.vram_kb && !pc::ChooseVideoMemory(plan.profile, *options.vram_kb, error)) {
    error = "--vram=" + std::to_string(*options.vram_kb) + ": " + error;
    return false;
  }
  if (options.xms_kb) plan.profile.xms_kb = *options.xms_kb;
  if (options.ems_kb) plan.profile.ems_kb = *options.ems_kb;
  plan.mouse_driver = !options.no_mouse;
  plan.max_ticks = options.max_ticks;
  plan.cpu_speed = options.cpu_speed.value_or(pc::kDefaultCpuSpeed);
  plan.debug_channels = options.debug_channels;
  plan.scale = options.scale;
  plan.fullscreen = options.fullscreen;
  plan.aspect = options.aspect;
  if (plan.fullscreen && !options.window.value_or(true)) {
    error = "option --fullscreen: there is no window in a --headless run";
    return false;
  }
  if (!SetUpDrives(options, plan, error)) return false;
  plan.disk_quota_bytes = options.disk_quota_mb << 20;

  // The program's file and command line.
  plan.program_words = options.program_words;
  if (kind == ProgramKind::kDosProgram && options.program_file_index < 0) {
    error = "no program named (see --help)";
    return false;
  }
  if (options.program_file_index >= 0) {
    plan.title =
        fs::path(plan.program_words[size_t(options.program_file_index)]).filename().string();
    if (!PlaceProgramFile(options, kind, plan, error)) return false;
  }
  size_t first_tail_word = kind == ProgramKind::kDosProgram ? 1 : 0;
  plan.command_tail.clear();
  for (size_t i = first_tail_word; i < plan.program_words.size(); ++i)
    plan.command_tail += " " + plan.program_words[i];
  if (plan.command_tail.size() > kMaxCommandTail) {
    error = "the DOS command line is " + std::to_string(plan.command_tail.size()) +
            " characters long; DOS takes at most " + std::to_string(kMaxCommandTail);
    return false;
  }

  // Scripted input.
  uint64_t time = 0;
  for (const KeySource& source : options.keys) {
    std::string text = source.text, why;
    std::string option = source.is_file ? "--keys-file=" + source.text : "--keys";
    if (source.is_file && !ReadWholeFile(source.text, text)) {
      error = "option " + option + ": cannot read: " + std::strerror(errno);
      return false;
    }
    if (!ParseInputScript(text, time, plan.input, why)) {
      error = "option " + option + ": " + why;
      return false;
    }
  }

  // Captures.
  plan.screenshots = options.screenshots;
  for (const ScreenshotOption& s : plan.screenshots) {
    if (!CheckWritable("screenshot", s.path, error)) return false;
  }
  std::sort(plan.screenshots.begin(), plan.screenshots.end(),
            [](const ScreenshotOption& a, const ScreenshotOption& b) {
              return a.at_ticks.value_or(pc::kNever) < b.at_ticks.value_or(pc::kNever);
            });
  plan.text_dump = options.text_dump;
  plan.record = options.record;
  plan.audio = options.audio;
  if (!plan.text_dump.empty() && !CheckWritable("text-dump", plan.text_dump, error)) return false;
  if (!plan.audio.empty() && !CheckWritable("audio", plan.audio, error)) return false;
  if (!plan.record.empty()) {
    if (!CheckWritable("record", plan.record, error)) return false;
    std::string ext = Upper(fs::path(plan.record).extension().string());
    if (ext == ".MP4" && !FindOnPath("ffmpeg")) {
      error = "option --record=" + plan.record +
              ": MP4 recording needs ffmpeg, which is not installed (record a .gif instead)";
      return false;
    }
  }
  return true;
}

}  // namespace host
