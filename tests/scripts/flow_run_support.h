// Whole runs for the flow control, keyboard and timer cases: a library of one script made
// with kltool, run by kestort headless in virtual time with batch errors and scripted keys.
// Scripts collect what they show in the variable o, which is sent to out.txt at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/process_support.h"

namespace kesto::testing {

struct ScriptRun {
  int exit_code = -1;
  std::string out;  // out.txt without its line end; empty when the script never sent it
  std::string stdout_text;
  std::string err;
};

class ScriptRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kesto_h9_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs `script` (lines ended by "\n", written with CR LF) as test.txt, with "set o" before
  // it and "send out.txt @o" after it; `keys` in the --keys form. Keys without a time of
  // their own are typed half a second into the run, when the script waits for them.
  ScriptRun Run(const std::string& script, const std::string& keys = "") {
    return RunRaw("set o\n" + script + "\nsend out.txt @o\n", keys);
  }

  // The same for a script taken as it is.
  ScriptRun RunRaw(const std::string& script, const std::string& keys = "") {
    std::string text;
    for (char c : script) {
      if (c == '\n') text += '\r';
      text += c;
    }
    std::filesystem::remove(dir_ / "out.txt");
    std::filesystem::remove(dir_ / "demo.kl");
    const std::filesystem::path source = dir_ / "src";
    std::filesystem::create_directories(source);
    std::ofstream(source / "test.txt", std::ios::binary) << text;
    ScriptRun run;
    const host::test::ProcessResult made = host::test::RunProcess(
        {host::test::ToolPath("kltool").string(), "create", "demo.kl", "src/test.txt"}, dir_);
    std::filesystem::remove_all(source);
    if (made.exit_code != 0) {
      ADD_FAILURE() << "kltool: " << made.err;
      return run;
    }
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=60"};
    if (!keys.empty()) argv.push_back("--keys=" + (keys[0] == '@' ? keys : "@0.5 " + keys));
    argv.insert(argv.end(), host_options_.begin(), host_options_.end());
    argv.insert(argv.end(), {"demo.kl", "/d", "/s"});
    const host::test::ProcessResult result = host::test::RunProcess(argv, dir_);
    run.exit_code = result.exit_code;
    run.stdout_text = result.out;
    run.err = result.err;
    run.out = host::test::ReadFile(dir_ / "out.txt");
    if (run.out.ends_with("\r\n")) run.out.resize(run.out.size() - 2);
    return run;
  }

  std::filesystem::path dir_;
  std::vector<std::string> host_options_;  // more host options for every run (--audio=...)
};

// One case of a table: a script, its keys, and what it must give.
struct ScriptCase {
  std::string script;
  std::string out;
  std::string keys = "";
};

}  // namespace kesto::testing
