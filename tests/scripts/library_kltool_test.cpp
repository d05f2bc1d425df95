// The library tool run as a program: round trips through create, list, extract, scramble and
// bind, and its refusals (names that are not 8.3, too many members, unsafe member names).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/bound_image.h"
#include "library/library_format.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Drives the built kltool from the outside: a test writes input files into a temporary folder,
// runs the program there through the shell, and compares the exit code, the two output streams and
// the files left behind. The fixture makes that folder before a test and removes it afterwards, so
// the names in the arguments are relative to it. What a library or bound program holds is also
// read back in process with the kesto functions. Where a test needs member names that do not
// belong in a library, it builds a good one with BuildLibrary and overwrites bytes in it.
struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty result, the same as an empty file, so a test that
// must tell the two apart also has to ask fs::exists.
Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& p, const Bytes& b) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // a later kltool run reads it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}
void WriteAll(const fs::path& p, const std::string& s) {
  WriteAll(p, Bytes(s.begin(), s.end()));
}
std::string Text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

class KltoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders; the remove below clears what a stopped run with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("kltool_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs kltool in the test folder with the given arguments (already quoted as needed).
  Outcome Kltool(const std::string& args) {
    const fs::path out = dir_ / ".out", err = dir_ / ".err";
    // The paths are in single quotes, but args goes in bare, so the shell splits it into words.
    // KESTO_BINARY_DIR has to be a string literal, since it is joined to its neighbours by literal
    // concatenation.
    const std::string command = "cd '" + dir_.string() + "' && '" KESTO_BINARY_DIR "/kltool' " +
                                args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    Outcome o;
    // std::system returns a wait status, not an exit code. A shell that did not exit normally
    // gives -1, which matches none of the codes the tests expect.
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Text(ReadAll(out));
    o.err = Text(ReadAll(err));
    return o;
  }

  // base is the offset in the file where the library starts: 0 for a plain library, the size of
  // the program image for a bound one.
  kesto::Directory DirectoryOf(const Bytes& file, uint32_t base = 0) {
    kesto::ByteLibrarySource source(file, base);
    return kesto::ReadDirectory(source);
  }

  fs::path dir_;
};

TEST_F(KltoolTest, CreateListExtractRoundTripPlainAndScrambled) {
  Bytes picture(5000);
  // The values are cut to a byte, so they cover the whole range and include control bytes: index
  // 36 gives 255 and index 37 gives 262, stored as 6. A copy made in text mode or stopped at a
  // zero would differ.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + 3);
  WriteAll(dir_ / "Castle.PIC", picture);
  WriteAll(dir_ / "start.txt", std::string("text 'hello there'\r\n"));
  WriteAll(dir_ / "empty", std::string());
  // The empty string leaves the option out, and *seed == 0 further down recognises that pass by
  // its terminating zero.
  for (const char* seed : {"", "--seed=4660"}) {
    SCOPED_TRACE(seed);
    // Files extracted in the plain pass would otherwise satisfy the checks of the scrambled one.
    fs::remove_all(dir_ / "out");
    ASSERT_EQ(
        Kltool(std::string("create lib.kl ") + seed + " start.txt Castle.PIC empty").exit_code, 0);
    const Outcome list = Kltool("list lib.kl");
    EXPECT_EQ(list.exit_code, 0) << list.err;
    // Members are listed in the order of the command line, not sorted, with names in lower case.
    // The 20 bytes are 18 characters of script plus CR LF.
    EXPECT_EQ(list.out,
              "start.txt            20\n"
              "castle.pic         5000\n"
              "empty                 0\n");
    const Bytes lib = ReadAll(dir_ / "lib.kl");
    const bool visible = Text(lib).find("hello there") != std::string::npos;
    EXPECT_EQ(visible, *seed == 0);
    EXPECT_EQ(DirectoryOf(lib).seed, *seed == 0 ? 0 : 4660);
    ASSERT_EQ(Kltool("extract lib.kl -C out").exit_code, 0);
    EXPECT_EQ(ReadAll(dir_ / "out" / "castle.pic"), picture);
    EXPECT_EQ(Text(ReadAll(dir_ / "out" / "start.txt")), "text 'hello there'\r\n");
    // Reading this member would give no bytes whether it was written or not, so its existence is
    // what counts.
    EXPECT_TRUE(fs::exists(dir_ / "out" / "empty"));
  }
}

TEST_F(KltoolTest, ExtractNamedMembersAndReportMissingOnes) {
  WriteAll(dir_ / "a.txt", std::string("a"));
  WriteAll(dir_ / "b.txt", std::string("b"));
  ASSERT_EQ(Kltool("create lib.kl a.txt b.txt").exit_code, 0);
  // B.TXT has to match the stored b.txt. The missing name makes the exit code 2 but does not stop
  // the member that was found from being written.
  const Outcome o = Kltool("extract lib.kl B.TXT nothere.txt -C out");
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("has no member nothere.txt"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "b.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "a.txt"));
}

TEST_F(KltoolTest, BlockOptionLinksDirectoryBlocks) {
  std::string files;
  for (int i = 0; i < 5; ++i) {
    WriteAll(dir_ / ("f" + std::to_string(i) + ".dat"), std::to_string(i));
    files += " f" + std::to_string(i) + ".dat";
  }
  ASSERT_EQ(Kltool("create lib.kl --block=2" + files).exit_code, 0);
  const Bytes lib = ReadAll(dir_ / "lib.kl");
  // The file starts with the length of the first directory block, low byte first. With 17 bytes an
  // entry, --block=2 gives 3 * 17 = 51; the five files then spread over blocks of two, two and
  // one.
  EXPECT_EQ(lib[0] | lib[1] << 8, 3 * 17);  // two entries and a link
  const std::vector<kesto::DirectoryEntry> entries = kesto::ListEntries(DirectoryOf(lib).bytes);
  ASSERT_EQ(entries.size(), 5u);
  // The fifth entry lies in the third block, so reaching it means that both links were followed.
  EXPECT_EQ(entries[4].name, "f4.dat");
  ASSERT_EQ(Kltool("extract lib.kl f3.dat -C out").exit_code, 0);
  EXPECT_EQ(Text(ReadAll(dir_ / "out" / "f3.dat")), "3");
}

TEST_F(KltoolTest, RefusesNamesThatAreNot83AndDirectoriesBeyondTheBound) {
  WriteAll(dir_ / "longername.txt", std::string("x"));
  WriteAll(dir_ / "a.text", std::string("x"));
  // One name breaks the limit before the dot with ten characters, the other the limit after it
  // with four.
  for (const char* file : {"longername.txt", "a.text"}) {
    const Outcome o = Kltool(std::string("create lib.kl ") + file);
    EXPECT_EQ(o.exit_code, 2) << file;
    EXPECT_NE(o.err.find("8.3"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "lib.kl"));
  }
  // The bound is inclusive on purpose: it makes one file more than fits, so the last create below
  // names a file that exists and can fail only for the number of members.
  for (uint32_t i = 0; i <= kesto::kMaxMembers; ++i) {
    WriteAll(dir_ / ("m" + std::to_string(i)), std::string());
  }
  std::string files;
  for (uint32_t i = 0; i < kesto::kMaxMembers; ++i) files += " m" + std::to_string(i);
  EXPECT_EQ(Kltool("create most.kl" + files).exit_code, 0);
  const Outcome o = Kltool("create toomany.kl" + files + " m" + std::to_string(kesto::kMaxMembers));
  EXPECT_EQ(o.exit_code, 2);
  // 34816 is 2048 * 17, the room of 2048 directory entries.
  EXPECT_NE(o.err.find("exceed 34816 bytes"), std::string::npos) << o.err;
}

TEST_F(KltoolTest, ExtractWritesNothingOutsideTheFolder) {
  // a library made by hand whose member names try to leave the folder
  std::vector<kesto::LibraryMember> members = {{"ok.txt", {'o', 'k'}}, {"zz.txt", {'z'}}};
  kesto::BuiltLibrary built = kesto::BuildLibrary(members, {});
  ASSERT_EQ(built.error, "");
  Bytes lib = built.bytes;
  const std::string evil = "../evil.txt";
  // The offset skips the 2 length bytes, the first 17-byte entry and the 4 bytes ahead of the name
  // in the second entry, which makes 23. The name has 13 bytes of room there and this one takes
  // 11, so the entry's neighbours stay intact.
  std::copy(evil.begin(), evil.end(), lib.begin() + 2 + 17 + 4);  // rename the second member
  WriteAll(dir_ / "evil.kl", lib);
  fs::create_directories(dir_ / "out");
  // The link points to a file that does not exist. Writing through it would create victim.txt, so
  // the absence of that file below shows that the link was not followed.
  fs::create_symlink(dir_ / "victim.txt", dir_ / "out" / "ok.txt");
  const Outcome o = Kltool("extract evil.kl -C out");
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "victim.txt"));
  // Both messages are expected from one run: refusing one member must not end the extraction
  // before the other is looked at.
  EXPECT_NE(o.err.find("not an 8.3 file name"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("symbolic link"), std::string::npos) << o.err;
}

// A file already in the folder is replaced, not written through: a hard link to a file
// elsewhere keeps that file as it was. Names with control bytes are listed escaped.
TEST_F(KltoolTest, ExtractReplacesHardLinksAndListEscapesNames) {
  std::vector<kesto::LibraryMember> members = {{"ok.txt", {'n', 'e', 'w'}}, {"zz.txt", {'z'}}};
  kesto::BuiltLibrary built = kesto::BuildLibrary(members, {});
  ASSERT_EQ(built.error, "");
  WriteAll(dir_ / "plain.kl", built.bytes);
  fs::create_directories(dir_ / "out");
  WriteAll(dir_ / "victim.txt", std::string("old"));
  // Both names now share one file on disk, so truncating and rewriting ok.txt in place would turn
  // victim.txt into "new" as well.
  fs::create_hard_link(dir_ / "victim.txt", dir_ / "out" / "ok.txt");
  const Outcome o = Kltool("extract plain.kl -C out");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Text(ReadAll(dir_ / "victim.txt")), "old");
  EXPECT_EQ(Text(ReadAll(dir_ / "out" / "ok.txt")), "new");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) left.push_back(e.path().filename());
  // directory_iterator gives names in no particular order, so they are sorted before the
  // comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ok.txt", "zz.txt"}));  // no temporary files

  Bytes lib = built.bytes;
  // Six bytes: an escape sequence that clears a terminal, a backslash and a byte above 0x7F. The
  // backslash is there because it must be escaped too, or a name spelling out \x1B could not be
  // told from the real byte.
  const std::string odd = "\x1B[2J\\\x9B";
  std::copy(odd.begin(), odd.end(), lib.begin() + 2 + 17 + 4);  // rename the second member
  // The zero ends the name at offset 29, whatever the old name left there.
  lib[2 + 17 + 4 + odd.size()] = 0;
  WriteAll(dir_ / "odd.kl", lib);
  const Outcome listed = Kltool("list odd.kl");
  EXPECT_NE(listed.out.find("\\x1B[2J\\x5C\\x9B"), std::string::npos) << listed.out;
  // Where char is signed, 0x9B is negative and fails the lower bound; where it is unsigned, it
  // fails the upper one. Either way a raw byte is caught.
  for (char c : listed.out + listed.err)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  const Outcome extracted = Kltool("extract odd.kl -C out");
  EXPECT_NE(extracted.err.find("\\x1B"), std::string::npos) << extracted.err;
}

TEST_F(KltoolTest, ScrambleChangesTheSeedAndKeepsTheMembers) {
  WriteAll(dir_ / "s.txt", std::string("some script text"));
  ASSERT_EQ(Kltool("create a.kl --seed=9 s.txt").exit_code, 0);
  // Seed 0 means not scrambled, so the text must be readable in b.kl. The chain goes from 9 to 0
  // to 65535, the largest 16-bit value, and the member has to survive both changes.
  ASSERT_EQ(Kltool("scramble a.kl b.kl --seed=0").exit_code, 0);
  ASSERT_EQ(Kltool("scramble b.kl c.kl --seed=65535").exit_code, 0);
  EXPECT_NE(Text(ReadAll(dir_ / "b.kl")).find("some script text"), std::string::npos);
  EXPECT_EQ(DirectoryOf(ReadAll(dir_ / "c.kl")).seed, 65535);
  ASSERT_EQ(Kltool("extract c.kl -C out").exit_code, 0);
  EXPECT_EQ(Text(ReadAll(dir_ / "out" / "s.txt")), "some script text");
}

TEST_F(KltoolTest, BindWritesAProgramThatCarriesItsNameAndLibrary) {
  WriteAll(dir_ / "s.txt", std::string("exit"));
  ASSERT_EQ(Kltool("create a.kl --seed=3 s.txt").exit_code, 0);
  // Without --name the stored program name comes from the output file, in lower case; the next
  // command gives a name that differs from its file.
  ASSERT_EQ(Kltool("bind a.kl SHOW.EXE").exit_code, 0);
  ASSERT_EQ(Kltool("bind a.kl other.exe --name=demo1.exe --ignore-args").exit_code, 0);
  const Bytes show = ReadAll(dir_ / "SHOW.EXE");
  const std::optional<kesto::BoundSettings> s = kesto::ReadBoundSettings(show);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->program_name, "show.exe");
  EXPECT_FALSE(s->ignore_command_line);
  const std::optional<kesto::BoundSettings> o =
      kesto::ReadBoundSettings(ReadAll(dir_ / "other.exe"));
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->program_name, "demo1.exe");
  EXPECT_TRUE(o->ignore_command_line);
  // The library follows the program image directly, so the image size is the offset at which its
  // directory is read.
  EXPECT_EQ(DirectoryOf(show, *kesto::MzImageSize(show)).seed, 3);
  EXPECT_EQ(Kltool("list SHOW.EXE").out, "s.txt                 4\n");
  // the same file under another extension is read from offset 0: not a library
  fs::copy_file(dir_ / "SHOW.EXE", dir_ / "show.dat");
  EXPECT_EQ(Kltool("list show.dat").exit_code, 2);
  // The output must be an .exe file, and a name given with --name has to keep to eight characters
  // before the dot.
  EXPECT_EQ(Kltool("bind a.kl show.com").exit_code, 2);
  EXPECT_EQ(Kltool("bind a.kl --name=waytoolong.exe x.exe").exit_code, 2);
}

TEST_F(KltoolTest, EveryErrorIsOneLineAndExitCodeTwo) {
  WriteAll(dir_ / "a.txt", std::string("x"));
  ASSERT_EQ(Kltool("create a.kl a.txt").exit_code, 0);
  fs::create_directories(dir_ / "dir.kl");
  WriteAll(dir_ / "junk.kl", std::string("not a library at all"));
  const struct {
    const char* args;
    const char* says;  // part of the one line
  } cases[] = {
      {"", "no command given"},
      {"frobnicate", "unknown command frobnicate"},
      {"create a.kl --seed=70000 x", "--seed takes a number"},
      {"create", "create needs the library"},
      {"list", "list needs one library"},
      {"list missing.kl", "cannot read missing.kl"},
      {"list dir.kl", "cannot read dir.kl: it is a folder"},
      {"extract dir.kl", "cannot read dir.kl: it is a folder"},
      {"scramble dir.kl b.kl --seed=3", "cannot read dir.kl: it is a folder"},
      {"bind dir.kl x.exe", "cannot read dir.kl: it is a folder"},
      {"create b.kl dir.kl", "cannot read dir.kl: it is a folder"},
      {"create b.kl nothere.txt", "cannot read nothere.txt"},
      {"list junk.kl", "junk.kl: not a valid library"},
      {"extract a.kl nosuch", "a.kl has no member nosuch"},
      {"create dir.kl a.txt", "cannot write dir.kl"},
  };
  for (const auto& c : cases) {
    const Outcome o = Kltool(c.args);
    EXPECT_EQ(o.exit_code, 2) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    // This has to stop the test: for an empty string find gives npos and size() - 1 wraps round to
    // the same value, so the one-line check below would pass.
    ASSERT_FALSE(o.err.empty()) << c.args;
    EXPECT_TRUE(o.err.starts_with("kltool: ")) << o.err;
    // The first line feed is also the last character, which means exactly one complete line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
  const Outcome version = Kltool("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.out.starts_with("kltool ")) << version.out;
}

}  // namespace
