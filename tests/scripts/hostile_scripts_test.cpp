// Scripts that push the interpreter to its limits end cleanly through the real binary: a
// fatal near-heap report while the evaluation unwinds runs once and exits with code 1, a
// near segment size the memory cannot give restarts once, and long texts keep a true length.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "calls_test_support.h"

namespace kesto::calls_test {
namespace {

class HostileScriptsTest : public RunFixture {};

TEST_F(HostileScriptsTest, FatalReportWhileUnwindingRunsOnce) {
  const host::test::ProcessResult r =
      Run({{"t.txt", "set s x\nl:\nset s @s@s\ngoto l\n"}}, {"/d", "/s"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("Out of near memory"), std::string::npos) << all;
  EXPECT_EQ(all.find("corrupted"), std::string::npos) << all;
  EXPECT_EQ(all.find("terminate"), std::string::npos) << all;
}

TEST_F(HostileScriptsTest, NearSegmentSizeRequestsRestartAtMostOnce) {
  for (const char* set : {"set nearsegmentsize 40 nearsegmentsize 40000", "set nearsegmentsize 40",
                          "set nearsegmentsize 1000000"}) {
    // Each run appends a line, so the file counts the runs.
    const host::test::ProcessResult r =
        Run({{"t.txt", std::string("set f append(runs.txt)\nset w write(@f,x)\nset c close(@f)\n") +
                           set + "\nsend done.txt 1\n"}},
            {"/d", "/s"});
    EXPECT_EQ(r.exit_code, 0) << set << ": " << r.err;
    EXPECT_LE(File("runs.txt").size(), 2u) << set;
    EXPECT_EQ(File("done.txt"), "1\r\n") << set;
    fs::remove(dir_ / "runs.txt");
    fs::remove(dir_ / "done.txt");
  }
}

TEST_F(HostileScriptsTest, LengthOfLongTextsIsTrue) {
  const host::test::ProcessResult r =
      Run({{"t.txt",
            "set s x\nset n 1\nl:\nset s @s@s\nset n @n*2\nif @n<8192\ngoto l\nendif\n"
            "send out.txt len(@s@s@s@s) len(@s@s@s@s)>0 len(@s@s@s@s)-len(@s)\n"}},
          {"/d", "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(File("out.txt"), "32768124576\r\n");
}

}  // namespace
}  // namespace kesto::calls_test
