// Flow control in whole scripts: nested blocks and their skipping, jumps, subroutines with
// arguments and results, counted loops, inline data, exit codes and the errors of each.
#include <gtest/gtest.h>

#include "flow_run_support.h"

namespace kesto::testing {
namespace {

using FlowScriptsTest = ScriptRunTest;

void RunCases(ScriptRunTest& test, const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptRun run = test.Run(c.script, c.keys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(FlowScriptsTest, ConditionsAndBlocks) {
  RunCases(
      *this,
      {
          // an inner if with its else inside a skipped block does not end the skip
          {"if 0\nset o @o$1\nif 1\nset o @o$2\nelse\nset o @o$3\nendif\nset o @o$4\n"
           "else\nset o @o$5\nendif\nset o @o$6",
           "56"},
          {"if 1 lbl\nset o @o$x\nlbl:\nset o @o$y", "y"},
          {"if 0 lbl\nset o @o$x\nlbl:\nset o @o$y", "xy"},
          {"if 1\nset o @o$a\nendif\nset o @o$b", "ab"},
          // a statement after else on its line runs when the else part is entered
          {"if 0\nset o @o$a\nelse set o @o$b\nset o @o$c\nendif\nset o @o$d", "bcd"},
          {"if 2>1\nset o @o$a\nelse set o @o$b\nset o @o$c\nendif\nset o @o$d", "ad"},
          {"if 1\nset o @o$a\nelse\nif 0\nset o @o$b\nendif\nset o @o$c\nendif\nset o @o$d", "ad"},
          // a conditional with a label opens no block
          {"if 0\nif 1 lbl\nelse\nset o @o$e\nendif\nset o @o$f\nlbl:", "ef"},
          {"if 0\nifkey esc\nset o @o$a\nendif\nset o @o$b\nendif\nset o @o$c", "c"},
          {"if 0\nifmouse 1\nendif\nset o @o$a\nendif\nset o @o$b", "b"},
          {"if 0\nifmouse 1 \"\" 1 1 2 2 0 5 t\nendif\nset o @o$a\nendif\nset o @o$b", "ab"},
          // references on skipped lines do nothing, even to names that do not exist
          {"if 0\nset o @nothing$@\nendif\nset o @o$k", "k"},
          // a data block inside a skipped block is passed over whole
          {"if 0\ndatabegin\nendif\nelse\ndataend\nset o @o$a\nendif\nset o @o$b", "b"},
          // an empty label is no label
          {"if 1 \"\"\nset o @o$a\nendif\ngoto \"\"\nset o @o$b", "ab"},
          {"ifmem 1000 yes\nset o @o$no\nyes:\nset o @o$y\nifmem 100000000 big\nset o @o$s\nbig:",
           "ys"},
          {"ifvideo 1 t\nset o @o$x\nt:\nifvideo h u\nset o @o$n\nu:", "n"},
          // with the mouse and no button down, the block is skipped
          {"ifmouse 1\nset o @o$a\nendif\nset o @o$b", "b"},
      });
  // a missing endif ends the script at the end of the text
  const ScriptRun open_block = Run("if 0\nset o @o$a");
  EXPECT_EQ(open_block.exit_code, 0);
  EXPECT_EQ(open_block.out, "");
}

TEST_F(FlowScriptsTest, JumpsAndSubroutines) {
  RunCases(*this,
           {
               {"sub 7 8\nset o @o$@0\ngoto end\nsub:\nset o @o$@1$@2\nreturn 15\nend:", "7815"},
               {"gosub s a b\nset o @o$@0\ngoto e\ns:\nset o @o$@0$@1$@2$@sptr\nreturn\ne:",
                "sab1KESTO"},
               // locals of a subroutine go with its return; the caller's stay
               {"local x 1\ns\nset o @o$@x\ngoto e\ns:\nlocal x 2\nset o @o$@x\nreturn\ne:", "21"},
               {"s\nset o @o$x\nt:\nset o @o$t$@sptr\ngoto e\ns:\npop t\ne:", "t0"},
               {"s\nset o @o$r\ngoto e\ns:\npop\nset o @o$p$@sptr\ne:", "p0"},
               {"a\ngoto e\na:\nb\nset o @o$a\nreturn\nb:\nset o @o$b$@sptr\nreturn 3\ne:", "b2a"},
               {"goto \"\"\nset o @o$a", "a"},
           });
}

TEST_F(FlowScriptsTest, CountedLoops) {
  RunCases(
      *this,
      {
          {"mark 3\nset o @o$@loop\nloop", "123"},
          {"mark 5 1\nset o @o$@loop\nloop", "54321"},
          {"mark 1 10 3\nset o @o$@loop\nloop", "14710"},
          {"mark 1 1\nset o @o$@loop\nloop", "1"},
          {"mark 0\nset o @o$@loop\nloop", "10"},
          {"mark 10 0 -5\nset o @o$@loop$\",\"\nloop", "10,5,0,"},
          {"mark 2 8 2\nmark 2\nset o @o$@loop\nloop\nset o @o$@loop\nloop", "122124126128"},
          {"mark 10\nif @loop==3\nbreak out\nendif\nset o @o$@loop\nloop\nout:\nset o @o$@loop",
           "120"},
          {"break x\nset o @o$a", "a"},
          // mark 1 10 4 counts past its end value: 1, 5, 9, 13, ... until stopped
          {"mark 1 10 4\nset o @loop\nif @loop>50\nbreak done\nendif\nloop\ndone:", "53"},
      });
}

TEST_F(FlowScriptsTest, InlineData) {
  RunCases(*this,
           {
               {"data 1 2, three\nset o @o$@$@$@", "12three"},
               // data runs on over the line end
               {"data a b\nset o @o$@$@$@", "abset"},
               {"databegin\nx y\nz\n  DataEnd of the data\nset o @o$@$@$@", "xyz"},
               {"databegin d\nset o @o$@$@\ngoto e\nd:\np q\ne:", "pq"},
               {"data a b \"c d\" e\ndataskip 2\nset o @o$@\ndataskip -1\nset o @o$@$@", "c dc de"},
               {"data a b c\nset o @o$@\ndataskip -5\nset o @o$@", "aset"},
               {"data a b\ndataskip 20\nset o @o$@", ""},
               // the pointer stops at either end of the text, however far it is told to move
               {"data a b\ndataskip 2000000000\ndataskip -2000000000\nset o @o$@", "set"},
           });
}

TEST_F(FlowScriptsTest, ErrorsStopTheScriptAtTheirLine) {
  const struct {
    std::string script;
    std::string err;
  } cases[] = {
      {"endif x", "test.txt(2): Illegal argument(s)"},
      {"goto nowhere", "test.txt(2): Label not found"},
      {"if 1 nowhere", "test.txt(2): Label not found"},
      {"gosub nowhere", "test.txt(2): Label not found"},
      {"mark 1\nbreak nowhere", "test.txt(3): Label not found"},
      {"databegin nowhere", "test.txt(2): Label not found"},
      {"return", "test.txt(2): Return without Gosub"},
      {"loop", "test.txt(2): Loop without Mark"},
      {"mark 1 5 -1", "test.txt(2): Error in loop count"},
      {"mark 5 1 1", "test.txt(2): Error in loop count"},
      {"mark 1 5 0", "test.txt(2): Error in loop count"},
      {"set o @", "test.txt(2): No data setup before use of @"},
      {"mark 1", ""},  // a loop that is never closed is no error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptRun run = Run(c.script);
    EXPECT_EQ(run.exit_code, c.err.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.err.empty() ? "" : c.err + "\r\n");
  }
}

TEST_F(FlowScriptsTest, DeepestNestingIs63CallsAnd16Loops) {
  // each level sends its depth before going deeper; the 64th call and the 17th mark fail
  const ScriptRun calls = RunRaw("r:\nsend out.txt @sptr\nr\n");
  EXPECT_EQ(calls.exit_code, 1);
  EXPECT_EQ(calls.err, "test.txt(3): Mark/Loops nested too deep\r\n");
  EXPECT_EQ(calls.out, "63");
  const ScriptRun loops = RunRaw("a:\nsend out.txt @sptr\nmark 2\na\n");
  EXPECT_EQ(loops.exit_code, 1);
  EXPECT_EQ(loops.err, "test.txt(3): Mark/Loops nested too deep\r\n");
  EXPECT_EQ(loops.out, "16");
}

TEST_F(FlowScriptsTest, ExitCodes) {
  const struct {
    std::string script;
    int code;
  } cases[] = {
      {"exit 3\nsend out.txt no", 3},
      {"exit\nsend out.txt no", 0},
      {"s\nsend out.txt no\ns:\nexit 42", 42},
      {"mark 5\nif @loop==2\nexit @loop+5\nendif\nloop", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptRun run = RunRaw(c.script);
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace kesto::testing
