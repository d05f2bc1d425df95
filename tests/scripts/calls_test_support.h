// Whole-program runs for the calls and function cases: a library built with kltool from
// members given as text (scripts get CR LF line ends), kestort --headless on it, the files the
// run left, and the nasm programs and machine code of tests/fixtures/calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../host/process_support.h"

namespace kesto::calls_test {

namespace fs = std::filesystem;

struct Member {
  std::string name;
  std::string content;
};

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_calls_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds demo.kl from the members (the first script runs) and runs it with the host
  // options and the program words after "demo.kl".
  host::test::ProcessResult Run(const std::vector<Member>& members,
                                const std::vector<std::string>& words = {"/d"},
                                const std::vector<std::string>& host = {}) {
    std::vector<std::string> kltool = {host::test::ToolPath("kltool").string(), "create",
                                       "demo.kl"};
    for (const Member& m : members) {
      std::string bytes = m.content;
      if (m.name.ends_with(".txt")) {
        bytes.clear();
        for (char c : m.content) {
          if (c == '\n') bytes += '\r';
          bytes += c;
        }
      }
      std::ofstream(dir_ / m.name, std::ios::binary) << bytes;
      kltool.push_back(m.name);
    }
    const host::test::ProcessResult made = host::test::RunProcess(kltool, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    for (const Member& m : members) fs::remove(dir_ / m.name);
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=20"};
    argv.insert(argv.end(), host.begin(), host.end());
    argv.push_back("demo.kl");
    argv.insert(argv.end(), words.begin(), words.end());
    return host::test::RunProcess(argv, dir_);
  }

  // A file the run wrote, "-" when there is none.
  std::string File(const std::string& name) const {
    return fs::exists(dir_ / name) ? host::test::ReadFile(dir_ / name) : "-";
  }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  // tests/fixtures/calls/<source>.asm assembled into the run folder as `output`; gives the
  // bytes (empty when nasm failed).
  std::string Assemble(const std::string& source, const std::string& output) const {
    const fs::path asm_file = fs::path(KESTO_TEST_FIXTURES) / "calls" / (source + ".asm");
    const host::test::ProcessResult r = host::test::RunProcess(
        {"/usr/bin/nasm", "-f", "bin", "-o", (dir_ / output).string(), asm_file.string()}, dir_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return File(output);
  }

  fs::path dir_;
};

}  // namespace kesto::calls_test
