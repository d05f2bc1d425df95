// The built-in functions that reach files, DOS and the machine, and the low-level commands,
// through kestort --headless: one script of calls whose results are sent to a file line by
// line, compared as one table; large reads and writes with movemem's 32 KB steps between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls_test_support.h"

namespace kesto::calls_test {
namespace {

class FunctionsFilesTest : public RunFixture {};

TEST_F(FunctionsFilesTest, FileDosAndMachineFunctions) {
  // Each case is one statement, or one expression whose value is sent; every result goes to
  // its own line of out.txt, in order.
  const struct {
    std::string statement;  // run as it is when not empty
    std::string words;      // else sent: "send rN.txt <words>"
    std::string sent;
  } cases[] = {
      // create, write a text and a Long, close; open, size, seek, read into memory
      {"set f create(data.bin)", "", ""},
      {"", "write(@f,hello)", "5"},
      {"", "write(@f,258+0)", "4"},
      {"", "close(@f)", "0"},
      {"set f open(data.bin)", "", ""},
      {"", "@f>4", "1"},
      {"", "size(@f)", "9"},
      {"", "seek(@f,2,0) size(@f) seek(@f,0,1)", "292"},
      {"alloc m 16", "", ""},
      {"set a @m", "", ""},
      {"", "seek(@f,0,0) read(@f,@a,20)", "09"},
      {"", "peek(@a) peek(@a>>16,(@a&0xFFFF)+5) peekw(@a+6)", "10421"},
      {"", "seek(@f,0,0) read(@f,@a>>16,@a&0xFFFF,4) seek(@f,0,1)", "044"},
      {"", "close(@f)", "0"},
      // append adds at the end
      {"set g append(data.bin)", "", ""},
      {"", "write(@g,\"!\") close(@g)", "10"},
      {"set f open(data.bin)", "", ""},
      {"", "size(@f) close(@f)", "100"},
      // write from memory, then the file's text back through @
      {"set g create(copy.txt)", "", ""},
      {"", "write(@g,@a,5) close(@g)", "50"},
      // files that are not there; standard output
      {"", "open(nothere.bin)", "0"},
      {"", "write(1,\"to standard output\")", "18"},
      // names and directories
      {"", "rename(data.bin,other.bin)", "0"},
      {"", "rename(data.bin,other.bin)", "-1"},
      {"", "rename(other.bin," + std::string(64, 'n') + ")", "-1"},
      {"", "delete(other.bin) delete(other.bin)", "0-1"},
      {"", "mkdir(sub) mkdir(sub)", "0-1"},
      {"", "chdir(sub) getdir(0)", "0C:\\SUB"},
      {"", "chdir(\"\\\\\") getdir(3)", "0C:\\"},
      {"", "rmdir(sub) rmdir(sub)", "0-1"},
      {"", "chdir(nodir) chdir(\"q:\") chdir(\"\")", "110"},
      {"", "getdir(17)", "Q:"},
      // the library
      {"", "seekkl(test.txt)>100 seekkl(nothere)", "10"},
      // ports and memory commands
      {"set mask in(0x21)", "", ""},
      {"out 0x21 0xFB", "in(0x21)", "251"},
      {"out 0x21 @mask", "", ""},
      {"out 0x3D4 0x0E 0x12", "", ""},
      {"out 0x3D4 0x0E", "in(0x3D5)", "18"},
      {"poke @a 0x41", "peek(@a)", "65"},
      {"poke @a>>16 @a&0xFFFF 1 2 3", "peek(@a) peek(@a+1) peek(@a+2)", "123"},
      {"pokew @a 0x1234", "peekw(@a)", "4660"},
      {"pokew @a>>16 @a&0xFFFF 5 6", "peekw(@a) peekw(@a+2)", "56"},
      {"pokel @a 0x12345678", "peekl(@a)", "305419896"},
      {"movemem xyz @a+1", "peek(@a) peek(@a+1) peek(@a+3) peek(@a+4)", "120120122111"},
      {"movemem ab @a+2 \"\"", "peek(@a+2) peek(@a+3)", "9798"},
      {"movemem @a+1 @a+8 3", "peek(@a+8) peek(@a+10)", "12098"},
      // an overlapping copy goes byte by byte upwards
      {"movemem @a+1 @a+2 3", "peek(@a+4)", "120"},
      {"movemem @a @a+12 -4", "peek(@a+12)", "0"},
      // int: registers in and out, the flags in @0
      {"int 0x21 0x3000", "@ax @0&1", "50"},
  };
  std::string script;
  std::string expected;
  int line = 0;
  for (const auto& c : cases) {
    if (!c.statement.empty()) script += c.statement + "\n";
    if (!c.words.empty()) {
      const std::string file = "r" + std::to_string(line++) + ".txt";
      script += "send c:\\" + file + " " + c.words + "\n";  // the directory changes
      expected += c.sent + "\n";
    }
  }
  const host::test::ProcessResult run =
      Run({{"test.txt", script}}, {"/d", "/e"}, {"--text-dump=screen.txt"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // standard output goes to the console on the screen once the mode on screen is taken over
  EXPECT_NE(File("screen.txt").find("to standard output"), std::string::npos);
  EXPECT_EQ(run.out.find("to standard output"), std::string::npos);
  std::string sent;
  for (int i = 0; i < line; ++i) {
    std::string content = File("r" + std::to_string(i) + ".txt");
    if (content.size() >= 2) content.resize(content.size() - 2);  // the CR LF of send
    sent += content + "\n";
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(File("copy.txt"), "hello");
}

TEST_F(FunctionsFilesTest, LargeReadsWritesAndMovesGoInPieces) {
  std::string pattern;
  for (int i = 0; i < 70000; ++i) pattern.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  Write("big.bin", pattern);
  const host::test::ProcessResult run = Run({{"test.txt",
                                              "alloc a 70000 b 70000\n"
                                              "set f open(big.bin)\n"
                                              "set n read(@f,@a,70000)\n"
                                              "set z close(@f)\n"
                                              "movemem @a @b 70000\n"
                                              "set g create(out.bin)\n"
                                              "send n.txt @n write(@g,@b>>16,@b&0xFFFF,70000)\n"
                                              "set z close(@g)\n"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(File("n.txt"), "7000070000\r\n");
  EXPECT_TRUE(File("out.bin") == pattern);
}

}  // namespace
}  // namespace kesto::calls_test
