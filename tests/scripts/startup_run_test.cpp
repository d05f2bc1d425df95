// kestort --headless as a user runs it: libraries made with kltool, the banner, usage and
// abort texts, options and exit codes, a scrambled library and a bound program.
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

// This is compared with the whole of standard output, so each line end counts. It holds for a run
// with a mouse driver and without /s; the --nomouse case spells out its own text because its mouse
// line differs.
constexpr std::string_view kBanner =
    "\r\nThe KESTO Interpreter\r\nVersion 5.0\r\n\r\n\r\nMicrosoft-compatible mouse driver "
    "found.\r\n\r\n";

// Gives a test a directory of its own. Both programs run with it as their working directory, so
// libraries, scripts and output files go by bare names such as show.kl and out.txt.
class KestortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_startup_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id and test name would mix old files
    // into this run, so it is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the \r\n pairs as given. The stream is a temporary that closes at the end
    // of the statement, so the file is complete before a program reads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // kltool create LIB [extra...] FILES, from (name, text) pairs written first.
  void MakeLibrary(const std::string& lib,
                   const std::vector<std::pair<std::string, std::string>>& members,
                   const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {ToolPath("kltool").string(), "create", lib};
    argv.insert(argv.end(), extra.begin(), extra.end());
    for (const auto& [name, text] : members) {
      Write(name, text);
      argv.push_back(name);
    }
    const ProcessResult made = RunProcess(argv, dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // With the loose files gone, a script that runs must have come out of the library and not from
    // the directory.
    for (const auto& [name, text] : members) fs::remove(dir_ / name);
  }
  ProcessResult Kestort(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {ToolPath("kestort").string(), "--headless", "--max-time=20"};
    // The words follow the fixed options, so a case can still start with a host option, as
    // --nomouse does.
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProcess(argv, dir_);
  }
  std::string Read(const std::string& name) { return host::test::ReadFile(dir_ / name); }

  fs::path dir_;
};

TEST_F(KestortTest, UsageAbortTextsAndExitCodes) {
  // The one member is not a .txt file, which gives the case where the library opens but has no
  // script to run.
  MakeLibrary("data.kl", {{"pic.dat", "x"}});
  // Both long cases pass 31 words. In the last one the first word names no library, yet the
  // message is about the count, so the count is checked before a library is opened.
  const struct {
    std::vector<std::string> words;
    int exit_code;
    std::string out;
  } cases[] = {
      {{"/s"}, 1, "\r\nABORT:- usage: KESTORT libfile [ textnames...]\r\n\r\n"},
      {{"c:\\nolib.kl", "/s"}, 1, "\r\nABORT:- Can't open .kl file\r\n"},
      {{"data", "/s"}, 1, "\r\nABORT:- .txt file not found in .kl\r\n"},
      {{"data.kl", "/s", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
        "10",      "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
        "21",      "22", "23", "24", "25", "26", "27", "28", "29"},
       1,
       "\r\nToo many arguments\r\n"},
      // Libraries the host cannot find are the interpreter's to report.
      {{"nosuch.kl", "/s"}, 1, "\r\nABORT:- Can't open .kl file\r\n"},
      {{"nosuch", "/s"}, 1, "\r\nABORT:- Can't open .kl file\r\n"},
      {{"folder.kl", "/s"}, 1, "\r\nABORT:- Can't open .kl file\r\n"},
      {{"folder", "/s"}, 1, "\r\nABORT:- Can't open .kl file\r\n"},
      {{(fs::temp_directory_path() / "kesto_no_such_folder" / "x.kl").string(), "/s"},
       1,
       "\r\nABORT:- Can't open .kl file\r\n"},
      {{"1",  "/s", "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
        "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
        "22", "23", "24", "25", "26", "27", "28", "29", "30"},
       1,
       "\r\nToo many arguments\r\n"},
  };
  // These names exist but are directories, so finding the name is not enough to open a library.
  // They must be there before the loop starts.
  fs::create_directories(dir_ / "folder.kl");
  fs::create_directories(dir_ / "folder");
  for (const auto& c : cases) {
    const ProcessResult run = Kestort(c.words);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.words[0];
    EXPECT_EQ(run.out, c.out) << c.words[0];
    EXPECT_EQ(run.err, "") << c.words[0];
  }
}

TEST_F(KestortTest, OptionsAndTheBanner) {
  MakeLibrary("show.kl", {{"intro.txt", "send out.txt ran\r\n"}});
  // The value of dm follows a colon: -dm:300 passes and -dm=300 is refused. The refused intro case
  // has no /s and still expects no banner, so options are checked before it is printed.
  const struct {
    std::vector<std::string> words;
    int exit_code;
    std::string out, err;
  } cases[] = {
      {{"show.kl", "/d"}, 0, std::string(kBanner), ""},
      // the mouse line says "No " only when no driver answers
      {{"--nomouse", "show.kl", "/d"},
       0,
       "\r\nThe KESTO Interpreter\r\nVersion 5.0\r\n\r\n\r\nNo "
       "Microsoft-compatible mouse driver found.\r\n\r\n",
       ""},
      {{"show", "/S", "/d"}, 0, "", ""},  // capitals work: the line is lower-cased
      // options are read before a script is chosen: the report names no script yet
      {{"show", "/d", "/s", "-dm=300"}, 1, "", ".txt(1): Illegal argument(s)\r\n"},
      {{"show", "intro", "/d", "-dm=300"}, 1, "", "intro.txt(1): Illegal argument(s)\r\n"},
      {{"show", "/d", "/s", "-dm:300", "/xm:64", "/em:64", "/a", "/r", "/m"}, 0, "", ""},
      {{"show", "/d", "/s", "/zz"}, 1, "", ".txt(1): Illegal argument(s)\r\n"},
  };
  for (const auto& c : cases) {
    // Otherwise the file of an earlier case could pass for the output of this one.
    fs::remove(dir_ / "out.txt");
    const ProcessResult run = Kestort(c.words);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.words.back();
    EXPECT_EQ(run.out, c.out) << c.words.back();
    EXPECT_EQ(run.err, c.err) << c.words.back();
    if (c.exit_code == 0) {
      EXPECT_EQ(Read("out.txt"), "ran\r\n") << c.words.back();
    }
  }
}

TEST_F(KestortTest, TrackFileListsTheFilesFound) {
  MakeLibrary("show.kl", {{"intro.txt", "send out.txt x\r\n"}});
  const ProcessResult run = Kestort({"show", "/s", "/d", "/t"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // After the names come an empty line and Ctrl-Z, the DOS end-of-text mark. The script's own
  // output file, out.txt, is not listed.
  EXPECT_EQ(Read("track.txt"), "intro.txt\r\n\r\n\x1A");
}

TEST_F(KestortTest, ScrambledLibraryAndBoundProgram) {
  MakeLibrary("secret.kl", {{"intro.txt", "send out.txt \"Scrambled Text\"\r\n"}}, {"--seed=4711"});
  ProcessResult run = Kestort({"secret", "/s", "/d"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Read("out.txt"), "Scrambled Text\r\n");

  // The two scripts write different words, so the output tells which one ran: without the name
  // word being honoured it could be "intro".
  MakeLibrary("show.kl",
              {{"intro.txt", "send out.txt intro\r\n"}, {"second.txt", "send out.txt second\r\n"}});
  const ProcessResult bound =
      RunProcess({ToolPath("kltool").string(), "bind", "show.kl", "show.exe"}, dir_);
  ASSERT_EQ(bound.exit_code, 0) << bound.err;
  // One name word after a bound program is the script: the library is the program itself.
  fs::remove(dir_ / "out.txt");
  run = Kestort({"show.exe", "second", "/d"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");  // no banner for a bound program
  EXPECT_EQ(Read("out.txt"), "second\r\n");
}

}  // namespace
