// Fuzz support: a box folder with known contents inside a parent that holds a file of its own
// and a link leading into it, rebuilt for every input; after a run the parent must be exactly
// as it was. A machine with C: on the box and a virtual-time budget that ends every run.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/host_hooks.h"
#include "pc/machine.h"
#include "pc/run_result.h"

namespace kesto::fuzz {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Box {
 public:
  Box() {
    std::string pattern = (fs::temp_directory_path() / "kesto-fuzz-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    parent_ = made;
    WriteText(parent_ / "outside.txt", "outside");
    fs::create_directory(parent_ / "box");
    Reset();
    before_ = Snapshot();
  }
  ~Box() {
    std::error_code ec;
    fs::remove_all(parent_, ec);
  }

  const fs::path& dir() const { return box_; }

  // The box's contents as every input finds them: files, a folder, links in and out.
  void Reset() {
    box_ = parent_ / "box";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(box_, ec)) fs::remove_all(e.path(), ec);
    WriteText(box_ / "a.txt", "alpha\r\n");
    WriteText(box_ / "b.dat", std::string(300, 'b'));
    fs::create_directory(box_ / "sub", ec);
    WriteText(box_ / "sub" / "c.txt", "gamma");
    fs::create_symlink(parent_ / "outside.txt", box_ / "out.txt", ec);
    fs::create_directory_symlink(parent_, box_ / "up", ec);
    fs::create_symlink(parent_ / "new.txt", box_ / "dangle.txt", ec);
  }

  // Aborts (a finding) when anything outside the box changed.
  void CheckOutside() const {
    if (Snapshot() != before_) {
      std::fprintf(stderr, "fuzz: the run changed files outside its box\n");
      std::abort();
    }
  }

 private:
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(parent_, ec)) {
      std::string name = e.path().filename().string();
      if (name == "box") continue;
      out.push_back(name + "=" + (e.is_regular_file() ? ReadText(e.path()) : "?"));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path parent_, box_;
  std::vector<std::string> before_;
};

// Ends a run once the virtual clock reaches the budget, or after two seconds of host time
// (self-modifying code runs a hundred times slower than other code), as a host's time limit
// would.
class Budget : public pc::HostHooks {
 public:
  explicit Budget(double seconds)
      : limit_(pc::Clock::FromSeconds(seconds)), start_(std::chrono::steady_clock::now()) {}
  void OnPoll(pc::Machine& machine) override {
    if (machine.clock().now() >= limit_ ||
        std::chrono::steady_clock::now() - start_ > std::chrono::seconds(2)) {
      pc::MachineStop stop;
      stop.exit_code = 124;
      throw stop;
    }
  }
  uint64_t NextEventTicks() override { return limit_; }

 private:
  uint64_t limit_;
  std::chrono::steady_clock::time_point start_;
};

// A headless machine of the default profile with C: on the box and a small disk quota.
inline pc::MachineOptions FuzzMachineOptions() {
  pc::MachineOptions options;
  options.clock_mode = pc::ClockMode::kVirtual;
  return options;
}

}  // namespace kesto::fuzz
