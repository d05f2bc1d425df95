// Keys and time in whole scripts: getkey in both forms, ifkey pairs, the abort and pause keys,
// the exit sequence, and waits whose elapsed figures are exact in virtual time.
#include <gtest/gtest.h>

#include "flow_run_support.h"

namespace kesto::testing {
namespace {

using InputScriptsTest = ScriptRunTest;

void RunCases(ScriptRunTest& test, const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script + " / " + c.keys);
    const ScriptRun run = test.Run(c.script, c.keys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(InputScriptsTest, KeysReadBack) {
  RunCases(
      *this,
      {
          {"wait\ngetkey k name\nset o @k", "f1", "f1"},
          {"wait\ngetkey k name\nset o @k", "shift-f12", "shift-f12"},
          {"wait\ngetkey k name\nset o @k", "alt-q", "alt-q"},
          {"wait\ngetkey k\nset o @k", "A", "shift-a"},
          // the code form: low byte first, so F1 (315) is ; followed by byte 1
          {"wait\ngetkey k\nset o @k", ";\x01", "f1"},
          // nothing pending, and getkey takes the pending key away
          {"getkey k\nset o \"[\"$@k$\"]\"", "[]"},
          {"wait\ngetkey k name\ngetkey k name\nset o \"[\"$@k$\"]\"", "[]", "x"},
          {"waitkey\ngetkey k name\nset o @k", "pgup", "pgup"},
          // pairs are tested in turn; the key matched is consumed
          {"set esc off\nwait\nifkey space n esc d\nset o @o$x\nd:\ngetkey k name\nset o @o$@k$d",
           "d", "@0.5 esc"},
          {"set space off\nwait\nifkey space n esc d\nset o @o$x\nn:", "", "@0.5 space"},
          {"wait\nifkey a n b n\nset o @o$x\nn:\ngetkey k name\nset o @o$@k", "xc", "c"},
          // a pair without a label runs or skips the block, as if does
          {"wait\nifkey f2\nset o @o$y\nendif\nset o @o$z", "yz", "f2"},
          {"wait\nifkey f2\nset o @o$y\nendif\nset o @o$z", "z", "f3"},
      });
  const ScriptRun bad = Run("ifkey f99 x");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "test.txt(2): Illegal argument(s)\r\n");
}

TEST_F(InputScriptsTest, AbortAndPauseKeys) {
  RunCases(*this, {
                      // the abort key stops the script after the statement
                      {"set o a\nsend out.txt @o\nwait\nset o @o$b", "a", "@0.5 esc"},
                      {"set esc f1\nset o a\nsend out.txt @o\nwait\nset o @o$b", "a", "@0.5 f1"},
                      {"set esc off\nwait\nset o @o$b", "b", "@0.5 esc"},
                      // the pause key holds the script until Enter, and counts as the key a wait
                      // takes; keys typed meanwhile are dropped
                      {"set o a\nwait\nwait\ngetkey k name\nset o @o$@k", "ay",
                       "@0.1 space x return @1 y"},
                      {"set o a\nsend out.txt @o\nwait\nset o @o$b", "a", "@0.1 space x esc"},
                      {"set space f5\nset o a\nwait\nwait\ngetkey k name\nset o @o$@k", "aspace",
                       "@0.1 f5 return @1 space"},
                  });
}

TEST_F(InputScriptsTest, ShiftTabThenAltQEndsWithTheMemoryReport) {
  const ScriptRun run = Run("wait\nwait\nset o x", "@0.5 shift-tab @1 alt-q");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.stdout_text.find("bytes of local memory free\r\n"), std::string::npos)
      << run.stdout_text;
  // broken by another key, the sequence does nothing
  const ScriptRun broken = Run("wait\nwait\nwait\nset o x", "@0.5 shift-tab @1 a @1.5 alt-q");
  EXPECT_EQ(broken.exit_code, 0);
  EXPECT_EQ(broken.out, "x");
}

TEST_F(InputScriptsTest, WaitsInVirtualTime) {
  RunCases(*this,
           {
               {"timer\nset o @elapsed", "0"},
               {"timer\nwait 100\nset o @elapsed", "1000"},
               {"timer\nwait 0\nset o @elapsed", "0"},
               // each wait measures from the start of its own command
               {"timer\nwait 100\nwait 150\nset o @elapsed", "2500"},
               // after timer, the next wait measures from the timer command
               {"timer\nwaitkey\nwait 300\nset o @elapsed", "3000", "@2 a"},
               {"timer\nwaitkey\nwait 100\nset o @elapsed", "2000", "@2 a"},
               // a key ends a wait early and becomes the pending key
               {"timer\nwait 1000\nset o @elapsed\ngetkey k name\nset o @o$@k", "1500b", "@1.5 b"},
               // the target word is taken only when the time ran out
               {"timer\nwait 200 done\nset o @o$x\ndone:\nset o @o$@elapsed", "2000"},
               {"timer\nwait 200 done\nset o @o$x\ndone:\nset o @o$@elapsed", "x1000", "@1 a"},
               // with abort off the wait lasts, and the key is read after it
               {"set abort off\ntimer\nwait 300\nset o @elapsed\ngetkey k\nset o @o$@k", "3000a",
                "@1 a"},
               // without counter reads the time moves in whole ticks of 54.9 ms
               {"set nocli on\ntimer\nwait 10\nset o @elapsed", "109"},
               {"set nocli on\nset nocli off\ntimer\nwait 10\nset o @elapsed", "100"},
               {"timer\nmark 3\nwait 10\nloop\nset o @elapsed", "300"},
           });
}

}  // namespace
}  // namespace kesto::testing
