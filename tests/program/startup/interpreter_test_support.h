// Runs the interpreter in-process on a fresh machine with drive C: in a temporary folder, for
// tests of the start-up and the script engine: libraries are built there, console output and
// files written are read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "startup/run_interpreter.h"

namespace kesto::testing {

struct InterpreterRun {
  int exit_code = 0;
  std::string out;  // standard output
  std::string err;  // standard error
};

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kesto_h7_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Builds `name` in the drive folder from (member name, text) pairs.
  void WriteLibrary(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<LibraryMember> list;
    for (const auto& [member, text] : members) {
      list.push_back(LibraryMember{member, std::vector<uint8_t>(text.begin(), text.end())});
    }
    const BuiltLibrary built = BuildLibrary(list, LibraryLayout{});
    ASSERT_TRUE(built.error.empty()) << built.error;
    WriteFile(name, std::string(built.bytes.begin(), built.bytes.end()));
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  // Runs the interpreter with a command tail; keys are queued in the BIOS buffer first.
  InterpreterRun Run(const std::string& tail, BuildSettings settings = {},
                     const std::string& dos_path = "C:\\KESTORT.EXE") {
    pc::Machine machine;
    machine.dos().MapDrive('C', dir_);
    InterpreterRun run;
    machine.dos().SetConsoleSink(
        [&run](int handle, std::string_view text) { (handle == 2 ? run.err : run.out) += text; });
    InterpreterLaunch launch;
    launch.command_tail = tail;
    launch.settings = std::move(settings);
    launch.dos_path = dos_path;
    run.exit_code = RunInterpreter(machine, launch);
    return run;
  }

  std::filesystem::path dir_;
};

}  // namespace kesto::testing
