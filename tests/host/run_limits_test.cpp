// A run ends within its limits wherever the emulated code is: the time limit holds in host
// time however slowly the code runs, and a stop signal ends the run at once; captures at the
// end are taken either way.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class RunLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesto_limits_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_FALSE(test::AssembleCom("smc", dir_).empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Whether process `pid` has a handler for `signal` (from its status in /proc).
  static bool Catches(pid_t pid, int signal) {
    std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    uint64_t mask = std::stoull(status.substr(at + 7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  fs::path dir_;
};

// Self-modifying code runs a hundred times slower than other code, so its virtual time
// crawls; the limit still ends it after that much host time.
TEST_F(RunLimitsTest, TimeLimitHoldsInHostTimeForSlowCode) {
  Clock::time_point start = Clock::now();
  test::ProcessResult r = test::RunProcess(
      {test::ToolPath("dosrun").string(), "--max-time=1", "--screenshot=end.png", "SMC.COM"}, dir_);
  EXPECT_LT(SecondsSince(start), 6.0);
  EXPECT_EQ(r.exit_code, 124) << r.err;
  EXPECT_NE(r.err.find("time limit"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "end.png"));
}

TEST_F(RunLimitsTest, StopSignalEndsTheRunWhileCodeRuns) {
  for (int signal : {SIGTERM, SIGINT}) {
    pid_t pid = test::SpawnProcess(
        {test::ToolPath("dosrun").string(), "--max-time=100", "--screenshot=end.png", "SMC.COM"},
        dir_);
    ASSERT_GT(pid, 0);
    // Once the handler is installed the program starts; give it a moment to run.
    for (int i = 0; i < 500 && !Catches(pid, signal); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Clock::time_point start = Clock::now();
    ::kill(pid, signal);
    test::ProcessResult r = test::WaitProcess(pid, dir_);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(r.exit_code, 128 + signal) << r.err;
    EXPECT_NE(r.err.find(signal == SIGTERM ? "SIGTERM" : "SIGINT"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "end.png"));
    fs::remove(dir_ / "end.png");
  }
}

// A program that starts itself over and over stops when DOS says there is no memory left
// for one more, long before the host's own stack could run out.
TEST_F(RunLimitsTest, ProgramsStartingThemselvesNestOnlySoDeep) {
  ASSERT_FALSE(test::AssembleCom("self", dir_).empty());
  test::ProcessResult r =
      test::RunProcess({test::ToolPath("dosrun").string(), "--max-time=20", "SELF.COM"}, dir_);
  EXPECT_GE(r.exit_code, 16) << r.err;
  EXPECT_LE(r.exit_code, 64) << r.err;
}

}  // namespace
}  // namespace host
