// Key bindings in whole scripts: a bound statement runs between statements when its key is
// typed and then stands as key code 1; when without a command unbinds; its errors.
#include <gtest/gtest.h>

#include "flow_run_support.h"

namespace kesto::testing {
namespace {

using FlowBindingsTest = ScriptRunTest;

TEST_F(FlowBindingsTest, BoundStatementsRunWhenTheirKeyComes) {
  const ScriptCase cases[] = {
      // the binding jumps out of a wait for a key; the key then reads as code 1
      {"when f1 goto menu\nwait\nset o @o$x\nmenu:\ngetkey k name\nset o @o$m$@k", "mctrl-a",
       "@0.5 f1"},
      // unbound again, F1 is an ordinary key
      {"when f1 goto m\nwhen f1\nwait\ngetkey k name\nset o @o$@k\ngoto e\nm:\nset o @o$b\ne:",
       "f1", "@0.5 f1"},
      // the newest binding of a key replaces the older; its words were read when it was made
      {"when f2 set o @o$1\nwhen f2 set o @o$2\nset o @o$x\nwait", "2", "@0.5 f2"},
      {"when f2 gosub s\nwait\nset o @o$after\ngoto e\ns:\nset o @o$s@sptr\nreturn\ne:", "s1after",
       "@0.5 f2"},
      // between the statements of a loop that never ends by itself
      {"when f1 goto done\nmark 1 10 4\nloop\ndone:\nset o @loop>13\nset o @o$(@loop-1)%4", "10",
       "@0.2 f1"},
      // bindings made by a bound statement are dropped after it
      {"when f3 when f4 set o @o$inner\nwait\nwait\nset o @o$end", "end", "@0.5 f3 @1 f4"},
      // with clear-key off the code 1 waits behind the key already pending
      {"set clearkey off\nwhen f1 set o @o$b\nwait\nwait\ngetkey k name\nset o @o$@k\n"
       "getkey k name\nset o @o$@k",
       "bactrl-a", "@0.5 a @1 f1"},
      // the binding takes the key before the abort key is looked at
      {"when esc set o @o$bound\nwait\nset o @o$on", "boundon", "@0.5 esc"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptRun run = Run(c.script, c.keys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(FlowBindingsTest, BadBindingsAreErrors) {
  const struct {
    std::string script;
    std::string err;
  } cases[] = {
      {"when f99 goto x", "test.txt(2): Illegal argument(s)"},
      {"when f1 jump x", "test.txt(2): Unknown command"},
      {"when f1 goto", "test.txt(2): Not enough arguments"},
      {"when f1 box 1 2 3", "test.txt(2): Not enough arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptRun run = Run(c.script);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.err + "\r\n");
  }
}

}  // namespace
}  // namespace kesto::testing
