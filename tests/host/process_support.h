// Test support: running a tool of this build as a child process with its output captured,
// and assembling the small DOS programs in tests/host/programs with nasm.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace host::test {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts argv[0] (a path) in folder `cwd` with standard input empty and the output going to
// `cwd`/.stdout and .stderr. Gives the process id, or -1.
inline pid_t SpawnProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  std::filesystem::path out = cwd / ".stdout", err = cwd / ".stderr";
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (std::string& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for a process started by SpawnProcess and collects its exit code and output.
inline ProcessResult WaitProcess(pid_t pid, const std::filesystem::path& cwd) {
  ProcessResult result;
  if (pid < 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(cwd / ".stdout");
  result.err = ReadFile(cwd / ".stderr");
  std::filesystem::remove(cwd / ".stdout");
  std::filesystem::remove(cwd / ".stderr");
  return result;
}

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::filesystem::path& cwd) {
  return WaitProcess(SpawnProcess(argv, cwd), cwd);
}

inline std::filesystem::path ToolPath(const char* name) {
  return std::filesystem::path(KESTO_BINARY_DIR) / name;
}

// Assembles tests/host/programs/<name>.asm into `dir`/<NAME>.COM; empty path on failure.
inline std::filesystem::path AssembleCom(const std::string& name,
                                         const std::filesystem::path& dir) {
  std::filesystem::path source =
      std::filesystem::path(KESTO_SOURCE_DIR) / "tests/host/programs" / (name + ".asm");
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::filesystem::path out = dir / (upper + ".COM");
  ProcessResult r =
      RunProcess({"/usr/bin/nasm", "-f", "bin", "-o", out.string(), source.string()}, dir);
  if (r.exit_code != 0) return {};
  return out;
}

}  // namespace host::test
