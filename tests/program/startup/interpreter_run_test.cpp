// Whole runs of the interpreter in-process: start-up texts and exit codes, options, the
// statement loop, label calls, script errors in batch mode, and send.
#include <gtest/gtest.h>

#include <string>

#include "interpreter_test_support.h"

namespace kesto::testing {
namespace {

// Each test builds a small library in the temporary drive folder, runs the interpreter on a
// command tail and compares exit code, standard output, standard error or a file written by send.
// Nothing carries over between runs except the files in that folder. The banner text is matched
// whole, so expected output is either this constant, this constant followed by an error text, or
// an error text alone.
constexpr std::string_view kBanner =
    "\r\nThe KESTO Interpreter\r\nVersion 5.0\r\n\r\n\r\nMicrosoft-compatible mouse driver "
    "found.\r\n\r\n";

using StartupTest = InterpreterTest;

TEST_F(StartupTest, UsageAndLibraryErrors) {
  // The library holds no .txt member, so the data case gets past opening the file and fails on the
  // text, while the missing case fails on opening.
  WriteLibrary("data.kl", {{"pic.dat", "x"}});
  const struct {
    std::string tail;
    std::string out;
  } cases[] = {
      {"", "\r\nABORT:- usage: KESTORT libfile [ textnames...]\r\n\r\n"},
      {" /s", "\r\nABORT:- usage: KESTORT libfile [ textnames...]\r\n\r\n"},
      {" missing /s", "\r\nABORT:- Can't open .kl file\r\n"},
      {" data /s", "\r\nABORT:- .txt file not found in .kl\r\n"},
  };
  for (const auto& c : cases) {
    const InterpreterRun run = Run(c.tail);
    EXPECT_EQ(run.exit_code, 1) << c.tail;
    // Only the cases with /s in the tail leave the banner out; the error text is printed either
    // way.
    const bool banner = c.tail.find("/s") == std::string::npos;
    EXPECT_EQ(run.out, (banner ? std::string(kBanner) : "") + c.out) << c.tail;
  }
}

TEST_F(StartupTest, TooManyArguments) {
  WriteLibrary("demo.kl", {{"a.txt", ""}});
  // These are words one and two; the loop runs from 2 to 29 and adds 28 more, giving 30.
  std::string tail = " demo /d";
  for (int i = 2; i < 30; ++i) tail += " /m";  // option m has no effect
  const InterpreterRun thirty = Run(tail);     // exactly 30 words: runs the (empty) script
  EXPECT_EQ(thirty.exit_code, 0);
  EXPECT_EQ(thirty.out, kBanner);
  // The output must be the message alone, with no banner before it.
  const InterpreterRun many = Run(tail + " /s");  // 31 words
  EXPECT_EQ(many.exit_code, 1);
  EXPECT_EQ(many.out, "\r\nToo many arguments\r\n");
}

TEST_F(StartupTest, BannerFlagAndCapitals) {
  WriteLibrary("demo.kl", {{"a.txt", ""}});
  EXPECT_EQ(Run(" demo").out, kBanner);
  EXPECT_EQ(Run(" DEMO /S").out, "");          // the whole line is lower-cased
  EXPECT_EQ(Run(" demo /s -s").out, kBanner);  // toggled twice
  EXPECT_EQ(Run(" demo /p").out, "");          // keeping the screen drops the banner
}

TEST_F(StartupTest, OptionErrorsInBatchMode) {
  WriteLibrary("demo.kl", {{"a.txt", ""}});
  // No text name is given, so the message has an empty name in front of .txt.
  const InterpreterRun unknown = Run(" demo /d /s /q");
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, ".txt(1): Illegal argument(s)\r\n");
  const InterpreterRun separator = Run(" demo intro /s /d -dm=300");
  EXPECT_EQ(separator.exit_code, 1);
  EXPECT_EQ(separator.err, "intro.txt(1): Illegal argument(s)\r\n");
  // The same value after a colon is accepted, so the failure above comes from the equals sign.
  EXPECT_EQ(Run(" demo /s /d -dm:300").exit_code, 0);
}

TEST_F(StartupTest, MemoryReportWithOptionF) {
  WriteLibrary("demo.kl", {{"a.txt", ""}});
  const InterpreterRun run = Run(" demo /s /f");
  EXPECT_EQ(run.exit_code, 0);
  // The byte counts are not pinned; only the fixed wording around them is searched for.
  EXPECT_NE(run.out.find(" bytes of memory used, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" bytes of local memory free\r\n\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(0, 3), "\r\n\t");
}

using ScriptRunTest = InterpreterTest;

// One script per case, run with /d: the standard-error line and files written by send.
TEST_F(ScriptRunTest, BatchCases) {
  const struct {
    std::string_view name;
    std::string script;
    std::string err;
    std::string out_file;  // contents of out.txt, "-" for none
  } cases[] = {
      {"send", "send out.txt hello \"big World\" 42\r\n", "", "hellobig World42\r\n"},
      {"unknown", "\r\n\r\nxyz 1\r\n", "intro.txt(3): Unknown command\r\n", "-"},
      {"few words", "send out.txt\r\n", "intro.txt(1): Not enough arguments\r\n", "-"},
      {"comment and dot", "; only a comment\r\n. xyz\r\n   \r\nsend out.txt a b\r\n", "", "ab\r\n"},
      {"ctrl-z", "send out.txt a b\r\n\x1Axyz\r\nlabel:\r\nlabel:\r\n", "", "ab\r\n"},
      {"duplicate", "send out.txt a b\r\nTop:\r\nx\r\ntop:\r\n",
       "intro.txt(4): Duplicate label\r\n", "-"},
      {"quoted lines", "send out.txt \"a\r\nb\" c\r\nxyz\r\n", "intro.txt(3): Unknown command\r\n",
       "a\r\nbc\r\n"},
      {"label call", "greet hi there\r\nxyz\r\ngreet:\r\nsend out.txt in greet\r\n", "",
       "ingreet\r\n"},
      {"label with statement", "start: send out.txt x y\r\n", "", "xy\r\n"},
      {"last line without line end", "send out.txt a b", "", "ab\r\n"},
  };
  for (const auto& c : cases) {
    // A file left by the previous case would hide that a failing script wrote nothing.
    std::filesystem::remove(dir_ / "out.txt");
    WriteLibrary("demo.kl", {{"intro.txt", c.script}});
    const InterpreterRun run = Run(" demo intro /s /d");
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.exit_code, c.err.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(Exists("out.txt") ? ReadFile("out.txt") : "-", c.out_file) << c.name;
  }
}

TEST_F(ScriptRunTest, ScriptFromDiskAndMissingScript) {
  WriteLibrary("demo.kl", {{"a.txt", ""}});
  // The library has no disk.txt member, so the script has to come from the drive folder.
  WriteFile("disk.txt", "send out.txt from disk\r\n");
  const InterpreterRun run = Run(" demo disk /s /d");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile("out.txt"), "fromdisk\r\n");
  const InterpreterRun missing = Run(" demo nothere /s /d");
  EXPECT_EQ(missing.exit_code, 1);
  // The prefix keeps the name in lower case, while the quoted file name is in capitals.
  EXPECT_EQ(missing.err, "nothere.txt(1): Error loading text   File \"NOTHERE.TXT\"\r\n");
}

TEST_F(ScriptRunTest, SecondNameWordIsTheScriptAndWordsReachTheArgumentList) {
  // Each script writes its own letter, so out.txt shows which one ran.
  WriteLibrary("demo.kl", {{"a.txt", "send out.txt a\r\n"},
                           {"b.txt", "send out.txt b\r\n"},
                           {"c.txt", "send out.txt c\r\n"}});
  // With no text name the first member, a.txt, is run.
  EXPECT_EQ(Run(" demo /s").exit_code, 0);
  EXPECT_EQ(ReadFile("out.txt"), "a\r\n");
  EXPECT_EQ(Run(" demo b c /s").exit_code, 0);
  // Only the c line is there, so send replaced the file from the first run and b.txt did not run
  // after c.txt.
  EXPECT_EQ(ReadFile("out.txt"), "c\r\n");
}

}  // namespace
}  // namespace kesto::testing
