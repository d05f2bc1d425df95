// Libraries in whole runs: kestort opens libraries made with kltool (plain, scrambled, with
// linked directory blocks, bound behind a program) or broken by hand, and the scripts' files,
// the start-up aborts, the batch error lines and the track file are compared.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs kestort on real library files and compares its exit code, its output and the files its
// scripts write. Make builds a library with kltool from members it then deletes from disk,
// WriteBytes puts down hand-made files, and Run starts the interpreter in the same folder. Shell
// carries out both programs and leaves their output in .out and .err there, so a later command
// overwrites the earlier one's. Scripts report through send, which leaves text files that File
// reads back; a file that was not written reads as empty.
struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Scripts are written with CR LF line ends.
std::string Lines(std::string_view text) {
  // Each line feed gets a carriage return before it, so "a\n" becomes "a\r\n". Text that already
  // has CR LF would end up with two carriage returns.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class LibraryProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_library_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // Make writes its members into src, and an ofstream does not create folders, so it must exist
    // beforehand.
    fs::create_directories(dir_ / "src");
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Shell(const std::string& command, std::string* out = nullptr, std::string* err = nullptr) {
    // The redirections belong to the last command on the line. out and err may be null when a
    // caller needs just the exit code.
    const std::string line = "cd '" + dir_.string() + "' && " + command + " >.out 2>.err";
    const int status = std::system(line.c_str());
    if (out) *out = ReadAll(dir_ / ".out");
    if (err) *err = ReadAll(dir_ / ".err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Builds `library` from members written into a folder of their own (so that the run finds
  // them only in the library); `options` go to kltool create.
  void Make(const std::string& library,
            const std::vector<std::pair<std::string, std::string>>& members,
            const std::string& options = "") {
    std::string names;
    for (const auto& [name, content] : members) {
      std::ofstream(dir_ / "src" / name, std::ios::binary)
          << (name.ends_with(".txt") ? Lines(content) : content);
      // kltool is given paths under src, yet the scripts and command lines below use the bare
      // names, so the folder part must not end up in the library.
      names += " 'src/" + name + "'";
    }
    // A failed ASSERT returns from Make alone; the calling test goes on and reports further
    // failures.
    ASSERT_EQ(Shell("'" KESTO_BINARY_DIR "/kltool' create " + library + " " + options + names), 0);
    fs::remove_all(dir_ / "src");
    fs::create_directories(dir_ / "src");
  }

  Outcome Run(const std::string& words) {
    Outcome o;
    o.exit_code =
        Shell("'" KESTO_BINARY_DIR "/kestort' --headless --max-time=20 " + words, &o.out, &o.err);
    return o;
  }
  std::string File(std::string_view name) { return ReadAll(dir_ / std::string(name)); }
  void WriteBytes(std::string_view name, const std::string& bytes) {
    std::ofstream(dir_ / std::string(name), std::ios::binary) << bytes;
  }

  fs::path dir_;
};

TEST_F(LibraryProgramTest, LibrariesThatCannotBeUsedEndTheStart) {
  Make("empty.kl", {});
  // The first two bytes are the directory length, low byte first. 16 is one less than a single
  // 17-byte entry, and 34817 below is one more than the 34816 bytes a directory may have.
  std::string block16 = {16, 0};
  // The body is filled up with zeros past the stated length, so the file is not refused for being
  // cut short.
  block16.resize(2 + 17, '\0');
  WriteBytes("short.kl", block16);
  // 34817 is 0x8801, stored as 0x01 and 0x88. The casts are needed because braces do not allow a
  // narrowing conversion to char.
  std::string block34817 = {static_cast<char>(34817 & 0xFF), static_cast<char>(34817 >> 8)};
  block34817.resize(2 + 34817, '\0');
  WriteBytes("long.kl", block34817);
  const struct {
    const char* words;
    const char* text;
  } cases[] = {
      {"empty.kl /d", "\r\nABORT:- .txt file not found in .kl\r\n"},
      {"empty /d", "\r\nABORT:- .txt file not found in .kl\r\n"},  // ".kl" is added
      {"short.kl /d", "\r\nABORT:- Can't open .kl file\r\n"},
      {"long.kl /d", "\r\nABORT:- Can't open .kl file\r\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(std::string(c.words) + " /s");
    EXPECT_EQ(o.exit_code, 1) << c.words;
    EXPECT_EQ(o.out, c.text) << c.words;
  }
}

TEST_F(LibraryProgramTest, MembersAreFoundInEveryBlockAndReadAsStored) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"first.txt", "send out.txt first\n"},
      {"data.grp", "some data"},
      {"middle.txt", "send out.txt middle\n"},
      {"last.txt", "load data\nsend out.txt last\n"},
  };
  // A block size of 1 puts every member in a block of its own, so last.txt is reached through
  // three links; the last set combines links with scrambling.
  for (const char* options : {"", "--block=1", "--seed=4242", "--seed=7 --block=2"}) {
    SCOPED_TRACE(options);
    Make("show.kl", members, options);
    const std::string lib = File("show.kl");
    // Two truth values are compared: the script text must be absent exactly when a seed was given.
    EXPECT_EQ(lib.find("send out.txt") == std::string::npos,
              std::string(options).find("seed") != std::string::npos);
    for (const auto& [script, expected] :
         {std::pair{"", "first\r\n"}, std::pair{"middle", "middle\r\n"},
          std::pair{"LAST.TXT", "last\r\n"}}) {
      // A result left by the run before could otherwise pass for this one's.
      fs::remove(dir_ / "out.txt");
      const Outcome o = Run(std::string("show.kl ") + script + " /d /s");
      EXPECT_EQ(o.exit_code, 0) << script << o.err;
      EXPECT_EQ(File("out.txt"), expected) << script;
    }
  }
}

TEST_F(LibraryProgramTest, BoundProgramOpensItselfAndTakesOneWordAsTheScript) {
  Make("show.kl", {{"intro.txt", "send out.txt intro\n"}, {"second.txt", "send out.txt second\n"}},
       "--seed=99");
  ASSERT_EQ(Shell("'" KESTO_BINARY_DIR "/kltool' bind show.kl SHOW.EXE"), 0);
  // With the library gone, the scripts can come from nowhere but the copy inside SHOW.EXE.
  fs::remove(dir_ / "show.kl");
  Outcome o = Run("SHOW.EXE second /d");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(File("out.txt"), "second\r\n");
  EXPECT_EQ(o.out, "");  // a bound program prints no banner
  fs::remove(dir_ / "out.txt");
  o = Run("SHOW.EXE");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(File("out.txt"), "intro\r\n");
  // the same file under another name is not a program with a library: read from offset 0
  fs::copy_file(dir_ / "SHOW.EXE", dir_ / "show.dat");
  o = Run("show.dat /d");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "\r\nABORT:- Can't open .kl file\r\n");
}

TEST_F(LibraryProgramTest, OpenklResetklAndTracking) {
  Make("other.kl", {{"extra.hlp", "extra"}}, "--seed=5");
  Make("show.kl", {{"start.txt",
                    "load data\n"
                    "openkl other\n"
                    "load extra\n"
                    "resetkl\n"
                    "load data\n"
                    "send out.txt done\n"},
                   {"data.grp", "data"}});
  const Outcome o = Run("show.kl /d /s /t");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(File("out.txt"), "done\r\n");
  // Files are tracked in the order they are loaded, repeats included: data.grp appears again after
  // resetkl makes show.kl current once more. The list ends with an empty line and 0x1A, the DOS
  // end-of-file mark.
  EXPECT_EQ(File("track.txt"), "start.txt\r\ndata.grp\r\nextra.hlp\r\ndata.grp\r\n\r\n\x1A");
}

TEST_F(LibraryProgramTest, AfterCloseklLoadsLookOnDiskOnly) {
  Make("show.kl",
       {{"start.txt", "load data\nclosekl\nload ondisk\nload data\n"}, {"data.grp", "data"}});
  WriteBytes("ondisk.hlp", "on the disk");
  const Outcome o = Run("show.kl /d /s");
  EXPECT_EQ(o.exit_code, 1);
  // rfind with position 0 can match only at the very start, so this tests a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(o.err.rfind("start.txt(4): Error loading file", 0), 0u) << o.err;
}

TEST_F(LibraryProgramTest, TheSameFileUnderOtherNamesKeepsItsFileNumber) {
  fs::create_directories(dir_ / "sub");
  Make("other.kl", {{"o.hlp", "o"}});
  // The same library is named with a drive and root, then through a folder and back in capitals.
  // The doubled backslashes reach the script as single ones.
  Make("show.kl", {{"start.txt",
                    "send a.txt @klfs\n"
                    "openkl c:\\show.kl\n"
                    "send b.txt @klfs\n"
                    "openkl sub\\..\\SHOW.KL\n"
                    "send c.txt @klfs\n"
                    "openkl other\n"
                    "send d.txt @klfs\n"}});
  const Outcome o = Run("show.kl /d /s");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(File("a.txt"), File("b.txt"));
  EXPECT_EQ(File("a.txt"), File("c.txt"));
  // A different library must give another number; without this, a constant @klfs would satisfy the
  // equalities above.
  EXPECT_NE(File("a.txt"), File("d.txt"));
  // DOS gives file numbers 0 to 4 to the standard devices, which leaves 5 as the first free one.
  EXPECT_EQ(File("a.txt"), "5\r\n");  // the first file the program opens
}

TEST_F(LibraryProgramTest, OpenklThatFailsIsLoadError7) {
  Make("show.kl", {{"start.txt", "send out.txt before\nopenkl nothere.kl\nsend out.txt after\n"}});
  const Outcome o = Run("show.kl /d /s");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err.rfind("start.txt(2): Error opening library", 0), 0u) << o.err;
  // The exact content shows that the script stopped at the failing openkl: the line before it took
  // effect and the one after it did not.
  EXPECT_EQ(File("out.txt"), "before\r\n");
}

}  // namespace
