// Programs and machine code the script runs, through kestort --headless: exec of nasm-built
// programs that run script text through the run-script function of int 10h, their exit codes
// as the pending key, programs that are missing or stop the CPU; the int command with its
// registers, its flags and the run-script special case; machine code run as a command that
// calls back through the callback table and the external service table.
#include <gtest/gtest.h>

#include <string>

#include "calls_test_support.h"

namespace kesto::calls_test {
namespace {

class CallsExecTest : public RunFixture {};

TEST_F(CallsExecTest, ExecRunsScriptTextForTheProgramAndTakesItsExitCode) {
  ASSERT_FALSE(Assemble("runtext", "RUNTEXT.COM").empty());
  ASSERT_FALSE(Assemble("exitcode", "EXITCODE.COM").empty());
  const host::test::ProcessResult run = Run({{"test.txt",
                                              "send v1.txt peekl(0x40)\n"
                                              "exec runtext.com a b\n"
                                              "send v2.txt peekl(0x40)\n"
                                              "getkey k\n"
                                              "send res.txt asc(@k) \",\" @shared\n"
                                              "exec exitcode.com\n"
                                              "getkey k\n"
                                              "send code.txt asc(@k)\n"
                                              "exec nothere.com\n"
                                              "getkey k\n"
                                              "send missing.txt asc(@k)\n"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // the text ran with a fresh argument list; its global outlived the program
  EXPECT_EQ(File("from.txt"), "run for KESTO with \r\n");
  // 100: the first text ran to its end, 10: mode 3 came from the BIOS through the hook,
  // 4: the second text ended with "Unknown command" before its send
  EXPECT_EQ(File("res.txt"), "114,7\r\n");
  EXPECT_EQ(File("never.txt"), "-");
  // the video interrupt is the BIOS's again
  EXPECT_EQ(File("v1.txt"), File("v2.txt"));
  // exit code 2, termination type 0
  EXPECT_EQ(File("code.txt"), "2\r\n");
  // a program DOS cannot start changes nothing
  EXPECT_EQ(File("missing.txt"), "0\r\n");
}

TEST_F(CallsExecTest, TextRunForAProgramCanStartAnotherProgram) {
  ASSERT_FALSE(Assemble("nested", "NESTED.COM").empty());
  ASSERT_FALSE(Assemble("exitcode", "EXITCODE.COM").empty());
  const host::test::ProcessResult run =
      Run({{"test.txt",
            "send v1.txt peekl(0x40)\nexec nested.com\ngetkey k\n"
            "send res.txt asc(@k) \",\" @inner\nsend v2.txt peekl(0x40)\n"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // the outer program's code 5 is the script's key; the inner one's 2 was the text's
  EXPECT_EQ(File("res.txt"), "5,2\r\n");
  EXPECT_EQ(File("v1.txt"), File("v2.txt"));
}

TEST_F(CallsExecTest, ExecCommandTailOverTheDosLimitIsRefused) {
  ASSERT_FALSE(Assemble("exitcode", "EXITCODE.COM").empty());
  const std::string tail(127, 'x');
  const host::test::ProcessResult run =
      Run({{"test.txt", "exec exitcode.com " + std::string(126, 'x') + "\ngetkey k\n" +
                            "send ok.txt asc(@k)\nexec exitcode.com " + tail + "\n"}});
  EXPECT_EQ(File("ok.txt"), "2\r\n");
  EXPECT_EQ(run.err, "test.txt(4): Illegal argument(s)\r\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(CallsExecTest, AProgramThatStopsTheCpuEndsTheRunWithAReport) {
  ASSERT_FALSE(Assemble("crash", "CRASH.COM").empty());
  const host::test::ProcessResult run = Run({{"test.txt", "exec crash.com\nsend never.txt x\n"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("The program crash.com failed: HLT with interrupts disabled"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(File("never.txt"), "-");
}

TEST_F(CallsExecTest, IntPassesRegistersAndFlags) {
  const host::test::ProcessResult run = Run({{"test.txt",
                                              "int 0x21 0x3000\n"
                                              "send a.txt @ax \",\" @0&1 \",\" @ds==seg(0)\n"
                                              "int 0x21 0x4400 99\n"
                                              "send b.txt @ax \",\" @0&1\n"
                                              "int 51 0\n"
                                              "send c.txt @ax \",\" @bx\n"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // DOS 5.0; carry clear; DS started as the data segment
  EXPECT_EQ(File("a.txt"), "5,0,1\r\n");
  // device information of a handle that is not open: carry and "invalid handle"
  EXPECT_EQ(File("b.txt"), "6,1\r\n");
  // the mouse driver answers the reset: present, three buttons
  EXPECT_EQ(File("c.txt"), "65535,3\r\n");
}

TEST_F(CallsExecTest, IntOfTheRunScriptFunctionRunsTextForTheScript) {
  // ES:DX the text of a library member in memory, CX its length
  const std::string snippet = "global ran yes\nxyz\nglobal after no\n";
  const size_t length = snippet.size() + 3;  // with the CR the library gets before each LF
  const host::test::ProcessResult run =
      Run({{"test.txt", "set a @snippet\nint 0x10 0x4700 0 " + std::to_string(length) +
                            " @a&0xFFFF 0 0 0 @a>>16\n"
                            "send a.txt @ax \",\" @ran \",\" def(after)\n"
                            "int 0x10 0x4700 0 0 0 0 0 0 0\n"
                            "send b.txt @ax\n"},
           {"snippet.txt", snippet}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // the error ended the text and came back in AX, unshown
  EXPECT_EQ(File("a.txt"), "4,yes,0\r\n");
  // an empty text runs to its end
  EXPECT_EQ(File("b.txt"), "0\r\n");
}

TEST_F(CallsExecTest, MachineCodeCallsBackThroughTheTables) {
  const std::string code = Assemble("command", "command.grp");
  ASSERT_FALSE(code.empty());
  const host::test::ProcessResult run = Run({{"test.txt",
                                              "load command\n"
                                              "@command out.txt hello there\n"
                                              "send res.txt @answer \",\" @number \",\" @0\n"},
                                             {"command.grp", code}});
  EXPECT_EQ(run.exit_code, 0) << run.err << run.out;
  // the send handler it found ran with its word list
  EXPECT_EQ(File("out.txt"), "hellothere\r\n");
  // the evaluated text and number in variables, the handle byte read back: 42 + 65536
  EXPECT_EQ(File("res.txt"), "HELLO,42,65578\r\n");
}

TEST_F(CallsExecTest, OnlyLoadedCodeRunsAndCodeThatNeverReturnsIsReported) {
  const std::string halt = Assemble("halt", "halt.grp");
  ASSERT_FALSE(halt.empty());
  // a number that is no loaded code is an unknown command
  const host::test::ProcessResult unknown = Run({{"test.txt", "0x12340000\n"}});
  EXPECT_EQ(unknown.err, "test.txt(1): Unknown command\r\n");
  // a closed block is no longer code the script holds
  const host::test::ProcessResult closed =
      Run({{"test.txt", "load halt\nset a @halt+0\nunlock halt\n@a\n"}, {"halt.grp", halt}});
  EXPECT_EQ(closed.err, "test.txt(4): Unknown command\r\n");
  const host::test::ProcessResult stopped =
      Run({{"test.txt", "load halt\n@halt\nsend never.txt x\n"}, {"halt.grp", halt}});
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_NE(stopped.out.find("Machine code command failed: HLT with interrupts disabled"),
            std::string::npos)
      << stopped.out;
  EXPECT_EQ(File("never.txt"), "-");
}

}  // namespace
}  // namespace kesto::calls_test
