// Expressions and variables in whole scripts: kestort runs small libraries made with kltool in
// batch error mode, and what the scripts send to files (or the one error line) is compared.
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

struct Outcome {
  int exit_code = -1;
  std::string err;
  std::string out;  // out.txt as the script wrote it
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ExprScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_expr_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds demo.kl from the members (name, content; scripts get CR LF line ends) and runs the
  // first script with /d.
  Outcome RunScript(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string names;
    for (const auto& [name, content] : members) {
      std::string bytes = content;
      if (name.ends_with(".txt")) {
        bytes.clear();
        for (char c : content) {
          if (c == '\n') bytes += '\r';
          bytes += c;
        }
      }
      std::ofstream(dir_ / name, std::ios::binary) << bytes;
      names += " '" + name + "'";
    }
    Outcome r;
    if (Shell("'" KESTO_BINARY_DIR "/kltool' create demo.kl" + names) != 0) return r;
    for (const auto& [name, content] : members) fs::remove(dir_ / name);
    r.exit_code = Shell("'" KESTO_BINARY_DIR "/kestort' --headless --max-time=20 demo.kl /d");
    r.err = ReadAll(dir_ / ".err");
    r.out = ReadAll(dir_ / "out.txt");
    return r;
  }
  Outcome RunScript(const std::string& script) { return RunScript({{"test.txt", script}}); }

  int Shell(const std::string& command) {
    const std::string line = "cd '" + dir_.string() + "' && " + command + " >.stdout 2>.err";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(ExprScriptsTest, OperatorsAndConversionsAsSent) {
  const struct {
    std::string words;  // the words after "send out.txt"
    std::string sent;
  } cases[] = {
      {"10-3-2 \" \" 2*3+4 \" \" 16/4/2", "9 10 8"},
      {"1+1<3 \",\" 1<<2<3 \",\" 5&3|8", "1,2,1"},
      {"7/0 7%0 \",\" -7/2 \",\" -7%2", "00,-3,-1"},
      {"1<<33 \",\" -8>>1 \",\" 6^3", "0,-4,5"},
      {"3==03 3==03+0 \"b\"!=\"a\" \"a\"!=\"b\" \"a\"!=\"a\"", "01-110"},
      {"!0 !7 -(2+3) (3+4", "10-57"},
      {"0x1F+0 \",\" x10+0 \",\" 12abc+0 \",\" abc+0", "31,10,12,0"},
      {"Hello \"Hello\" abc$def \"abc\"\"def\"", "helloHelloabcdefabcdef"},
      {"\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"my-pic \",\" a-1", "my-pic,-1"},
      {"2147483647+1", "-2147483648"},
  };
  // each send replaces the file: one run per case
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Outcome r = RunScript("send out.txt " + c.words + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.sent + "\r\n");
  }
}

TEST_F(ExprScriptsTest, VariablesSlotsAndReferences) {
  const struct {
    std::string script;
    std::string sent;
  } cases[] = {
      {"set x 5 y abc\nsend out.txt @x @y @x+1\n", "5abc6"},
      {"set a\\b.c 3\nsend out.txt @b @a\\b.c\n", "33"},
      {"set 5 hello\nsend out.txt @5 @0 @6\n", "helloKESTO"},
      {"send out.txt @path\n", "c:\\"},
      {"set x\nsend out.txt \"[\" @x \"]\"\n", "[]"},
      // the window is the text screen the program found: 80 columns, 25 rows
      {"send out.txt @maxx \",\" @maxy \",\" @wrap \",\" @runtime \",\" @sptr\n", "79,24,1,1,0"},
      {"send out.txt @version\n", "Version 5.0 - Jun 03 1993  Kesto for modern hosts."},
      // the built-in font: 8 x 8, gaps 8 / 10 + 1 and 8 / 8
      {"send out.txt @fontxsize @gap @vgap\n", "811"},
      {"send out.txt @klfs>4 @mouse @vmode @txtlen\n", "1-1144"},
      {"set center on right on\nsend out.txt @center @right\nset left on\n", "01"},
      {"sub 7 8\nsub:\nsend out.txt @sptr @1 @2 @0\n", "178sub"},
      {"set x 1\nsub\nsub:\nlocal x 2\nsend out.txt @x\n", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome r = RunScript(c.script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.sent + "\r\n");
  }
}

TEST_F(ExprScriptsTest, ScopeOfVariablesAcrossSubroutines) {
  const struct {
    std::string script;
    std::string sent;
  } cases[] = {
      // set in a subroutine makes a local that goes at return...
      {"gosub sub\nsend out.txt def(x)\nexit\nsub:\nset x 5\nreturn\n", "0"},
      // ...unless a global of that name exists: then set changes the global
      {"global x 1\ngosub sub\nsend out.txt @x\nexit\nsub:\nset x 5\nreturn\n", "5"},
      // local hides the caller's variable; a deeper subroutine sees the innermost one
      {"set x 1\ngosub a\nsend out.txt @seen @x\nexit\na:\nlocal x 2\ngosub b\nreturn\n"
       "b:\nglobal seen @x\nreturn\n",
       "21"},
      // local in the same frame replaces, in a new frame shadows
      {"local x 1\nlocal x 2\ngosub a\nsend out.txt @x @y\nexit\na:\nlocal x 3\n"
       "global y @x\nreturn\n",
       "23"},
      // arguments, the return value and @sptr
      {"sub 7 8\nsend out.txt @0 @sptr\nexit\nsub:\nreturn @1*@2+@sptr\n", "570"},
      // data items: names, numbers, quoted texts, "-" inside items, @- as minus
      {"data 1 two \"Three 3\" a-b -5 9\nsend out.txt @ \",\" @ \",\" @ \",\" @ \",\" @ "
       "\",\" @-1\n",
       "1,two,Three 3,a-b,-5,8"},
      // while a block is skipped, references do nothing
      {"if 0\nif @nosuch\nendif\nendif\nsend out.txt ok\n", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome r = RunScript(c.script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.sent + "\r\n");
  }
}

TEST_F(ExprScriptsTest, NearSegmentSizeRestartsTheInterpreterOnce) {
  // The first run stops at the set and restarts with a 32 KB segment; in the second the size
  // is the one asked for already, so the script goes on.
  const Outcome r =
      RunScript("set x 1\nset nearsegmentsize 32768\nsend out.txt @nearmem<32768 @x\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "11\r\n");
}

TEST_F(ExprScriptsTest, TextMemberBecomesAVariable) {
  // The member's bytes end with a NUL, so @@notes reads them back as a far text.
  const Outcome r = RunScript({{"test.txt", "send out.txt @@notes \",\" @notes==@notes\n"},
                               {"notes.hlp", std::string("hello notes\0", 12)}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "hello notes,1\r\n");
}

TEST_F(ExprScriptsTest, ErrorsNameTheLine) {
  const struct {
    std::string script;
    std::string err;
  } cases[] = {
      {"set x 1\nsend out.txt a=b\n", "test.txt(2): Illegal argument(s)\r\n"},
      {"send out.txt @nosuch\n", "test.txt(1): Undefined variable\r\n"},
      {"send out.txt @\n", "test.txt(1): No data setup before use of @\r\n"},
      {"set 40 hello\n", "test.txt(1): Illegal argument(s)\r\n"},
      {"set esc xyzzy\n", "test.txt(1): Illegal argument(s)\r\n"},
      {"\n\nsend out.txt " + std::string(41, '(') + "1\n", "test.txt(3): Illegal argument(s)\r\n"},
      {"send out.txt nosuch(1)\n", "test.txt(1): Illegal argument(s)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome r = RunScript(c.script);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
