// The statement loop through kestort --headless: one script per case with its standard-error
// line and exit code, what send wrote, and the keys the loop watches between statements.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../host/process_support.h"

namespace {

namespace fs = std::filesystem;
using host::test::ProcessResult;
using host::test::RunProcess;
using host::test::ToolPath;

// Runs scripts end to end: a script text is packed into a library, kestort plays it headless as a
// separate process, and the test compares standard error, the exit code and the contents of
// out.txt with what the case expects. A test's cases share one scratch folder, so RunScript clears
// the previous case's output before it starts the program. Out must therefore be read after the
// run it belongs to and before the next one. Scripts report back through send, since their screen
// is not visible to the test.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders; a leftover folder with the same name is emptied first.
    dir_ = fs::temp_directory_path() /
           ("kesto_script_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Packs `script` as intro.txt into show.kl and runs it: host options, then "show intro /s"
  // and the extra program words.
  ProcessResult RunScript(const std::string& script, const std::vector<std::string>& host,
                          const std::vector<std::string>& words = {},
                          const std::string& max_time = "--max-time=20") {
    // Binary mode keeps the line ends and the Ctrl-Z byte exactly as the case spells them, which
    // several cases depend on.
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << script;
    const ProcessResult made =
        RunProcess({ToolPath("kltool").string(), "create", "show.kl", "intro.txt"}, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    // From here the script exists only inside show.kl, so the run cannot pick up the loose text.
    fs::remove(dir_ / "intro.txt");
    // Without this, a case that writes nothing would read the previous case's output instead of
    // "-".
    fs::remove(dir_ / "out.txt");
    std::vector<std::string> argv = {ToolPath("kestort").string(), "--headless", max_time};
    argv.insert(argv.end(), host.begin(), host.end());
    for (const char* w : {"show", "intro", "/s"}) argv.push_back(w);
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProcess(argv, dir_);
  }
  std::string Out() {
    // "-" means no file was written, which differs from an empty file.
    return fs::exists(dir_ / "out.txt") ? host::test::ReadFile(dir_ / "out.txt") : "-";
  }

  fs::path dir_;
};

TEST_F(ScriptTest, BatchErrorsAndSend) {
  const struct {
    std::string_view name;
    std::string script;
    std::string err;
    std::string out;
  } cases[] = {
      {"send", "send out.txt a \"B c\" 7\r\n", "", "aB c7\r\n"},
      {"send to a folder that is not there", "send nodir\\out.txt a\r\nsend out.txt b\r\n", "",
       "b\r\n"},
      {"unknown command", "send out.txt a\r\n\r\nxyz\r\nsend out.txt b\r\n",
       "intro.txt(3): Unknown command\r\n", "a\r\n"},
      {"not enough arguments", "box 10 10 20\r\n", "intro.txt(1): Not enough arguments\r\n", "-"},
      {"duplicate label", "a:\r\nsend out.txt x\r\nb:\r\nA:\r\n",
       "intro.txt(4): Duplicate label\r\n", "-"},
      {"ctrl-z ends the text", "send out.txt a\r\n\x1Axyz\r\n", "", "a\r\n"},
      {"quoted text over two lines", "send out.txt \"one\r\ntwo\"\r\nxyz\r\n",
       "intro.txt(3): Unknown command\r\n", "one\r\ntwo\r\n"},
      {"label call with arguments", "work 1 2\r\nxyz\r\nwork:\r\nsend out.txt called\r\n", "",
       "called\r\n"},
      {"labels and comments run nothing", "  start:\r\n; a: b\r\n. x\r\nsend out.txt ok\r\n", "",
       "ok\r\n"},
  };
  for (const auto& c : cases) {
    // With /d a script error goes to standard error and gives exit code 1, with no wait for a key.
    const ProcessResult batch = RunScript(c.script, {}, {"/d"});
    EXPECT_EQ(batch.err, c.err) << c.name;
    EXPECT_EQ(batch.exit_code, c.err.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(Out(), c.out) << c.name;
  }
}

TEST_F(ScriptTest, LineFeedOnlyScripts) {
  // Output still ends in CR LF, because send writes that whatever line ends the script uses. In
  // the mixed case, goto b skips forward and goto a jumps back, so both searches cross both kinds
  // of line end.
  const struct {
    std::string_view name;
    std::string script;
    std::string err;
    std::string out;
  } cases[] = {
      {"goto a later label", "goto b\nexit\na:\nsend out.txt \"A\"\nexit\nb:\nsend out.txt \"B\"\n",
       "", "B\r\n"},
      {"label call", "work 7\nexit\nwork:\nsend out.txt called @1\nreturn\n", "", "called7\r\n"},
      {"error line numbers count line feeds", "send out.txt a\n\nxyz\n",
       "intro.txt(3): Unknown command\r\n", "a\r\n"},
      {"duplicate label", "a:\nsend out.txt x\nA:\n", "intro.txt(3): Duplicate label\r\n", "-"},
      {"lines of both kinds", "goto b\r\na:\nsend out.txt here\r\nexit\nb:\r\ngoto a\n", "",
       "here\r\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult batch = RunScript(c.script, {}, {"/d"});
    EXPECT_EQ(batch.err, c.err) << c.name;
    EXPECT_EQ(batch.exit_code, c.err.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(Out(), c.out) << c.name;
  }
}

TEST_F(ScriptTest, ErrorOnScreenWaitsForAKeyThenStopsTheScript) {
  // Without /d the error is shown on screen and waits; Return dismisses it, the last send never
  // runs, and the exit code is still 0.
  const ProcessResult run =
      RunScript("send out.txt before\r\nxyz\r\nsend out.txt after\r\n", {"--keys=@1 return"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Out(), "before\r\n");
}

TEST_F(ScriptTest, HeadlessRunEndingOnAKeyWaitShowsTheScreen) {
  const std::string waiting = "kestort: waiting for a key, and no more keys can come\n";
  const struct {
    std::string_view name;
    std::string script;
    std::string err;
  } cases[] = {
      {"error report", "send out.txt a\r\nxyz\r\n",
       waiting + "kestort: the screen shows:\n  Unknown command at line 2\n  Press Any Key to "
                 "Continue.\n"},
      {"error report with a file", "call nosuch\r\n",
       waiting + "kestort: the screen shows:\n  Error loading text at line 1\n  File "
                 "\"NOSUCH.TXT\"\n  Press Any Key to Continue.\n"},
      {"the last lines of the text screen",
       "send con \"one\"\r\nsend con \"  two  \"\r\nsend con \"three\"\r\nwaitkey\r\n",
       waiting + "kestort: the screen shows:\n  one\n  two\n  three\n"},
  };
  for (const auto& c : cases) {
    // Without a time limit nothing else is left to happen.
    const ProcessResult run = RunScript(c.script, {}, {}, "--time=virtual");
    // The waitkey case has no script error, yet also gives 1: running out of keys is itself the
    // failure.
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
}

TEST_F(ScriptTest, AbortKeyStopsAfterTheCurrentStatement) {
  std::string script;
  for (int i = 0; i < 50; ++i) script += "send out.txt line" + std::to_string(i) + "\r\n";
  const ProcessResult run = RunScript(script, {"--keys=esc"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // line49 is the fiftieth and last send, so finding it would mean Esc had not stopped the script;
  // "-" would mean not even the first statement finished.
  EXPECT_NE(Out(), "line49\r\n");
  EXPECT_NE(Out(), "-");
}

}  // namespace
