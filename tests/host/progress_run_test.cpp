// The progress line of a long run without a window: shown on a terminal, never in a pipe or
// file, and cleared before anything else is printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(ProgressRun, OnlyOnATerminal) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is needed for a terminal";
  const fs::path dir = fs::temp_directory_path() / ("kesto_progress_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "intro.txt", std::ios::binary)
      << "send con \"go\"\r\nwait 260\r\nsend con \"done\"\r\n";
  ASSERT_EQ(
      test::RunProcess({test::ToolPath("kltool").string(), "create", "w.kl", "intro.txt"}, dir)
          .exit_code,
      0);
  const std::string kestort = test::ToolPath("kestort").string();
  // Both runs at once: each takes 2.6 s of real time.
  const fs::path piped = dir / "piped";
  fs::create_directories(piped);
  fs::copy_file(dir / "w.kl", piped / "w.kl");
  const pid_t plain =
      test::SpawnProcess({kestort, "--headless", "--time=real", "w.kl", "/s"}, piped);
  const test::ProcessResult tty = test::RunProcess(
      {"/usr/bin/script", "-qefc", kestort + " --headless --time=real w.kl /s", "/dev/null"}, dir);
  const test::ProcessResult pipe = test::WaitProcess(plain, piped);
  fs::remove_all(dir);

  EXPECT_EQ(tty.exit_code, 0);
  // script(1) gives the terminal's bytes: the line updated in place, then wiped before "done".
  EXPECT_NE(tty.out.find("\rkestort: 2."), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(" s of real time\033[K"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("\r\033[Kdone"), std::string::npos) << tty.out;
  EXPECT_EQ(tty.out.find("kestort: 0."), std::string::npos) << "shown too early: " << tty.out;
  EXPECT_EQ(pipe.exit_code, 0);
  EXPECT_EQ(pipe.err, "");
  EXPECT_EQ(pipe.out, "go\r\ndone\r\n");
}

}  // namespace
}  // namespace host
