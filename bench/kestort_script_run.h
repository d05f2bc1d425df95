// Whole kestort runs for the benchmarks: a script built into a library in a scratch folder
// of the bench's own and played headless, timed from start to exit.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// The build folder: the bench binaries live one folder below it.
inline std::filesystem::path BuildDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Runs `script` under kestort in a scratch folder named after `bench` and returns the
// seconds it took (0 when it could not be run).
inline double RunKestortScript(const std::string& bench, const std::string& script) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("kesto_" + bench + "_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "intro.txt", std::ios::binary) << script;
  const std::string kltool = (BuildDir() / "kltool").string();
  const std::string kestort = (BuildDir() / "kestort").string();
  const std::string make =
      "cd '" + dir.string() + "' && '" + kltool + "' create show.kl intro.txt > /dev/null";
  if (std::system(make.c_str()) != 0) return 0;
  const std::string run =
      "cd '" + dir.string() + "' && '" + kestort + "' --headless show.kl /s /d /e > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(run.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
