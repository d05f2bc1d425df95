// Calls between scripts through kestort --headless: call with labels and arguments, return,
// pop with a continue label, exit codes, locals and loops across calls, call by far address,
// link, merge, maxcall, the abort key inside a called script, and the errors of each.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calls_test_support.h"

namespace kesto::calls_test {
namespace {

// Runs small script libraries through kestort and judges each run from outside, by its exit code,
// its error text and the files that send left behind. Run packs the members into demo.kl, deletes
// their sources and starts the library, so a file found afterwards came from a script. The scripts
// mark their path by sending to files: a name that must stay unwritten stands behind a jump, a
// return or an error. One table covers call, return, pop, link and merge, and separate tests cover
// near memory and the abort key. Runs within one test share its folder, so output stays there
// until it is overwritten or removed.
class CallsScriptsTest : public RunFixture {};

TEST_F(CallsScriptsTest, CallsReturnAndContinue) {
  const struct {
    // Shown by SCOPED_TRACE with a failure, since the cases all share the same assertion lines.
    std::string name;
    std::vector<Member> members;  // test.txt first: it runs
    int exit_code;
    // Compared with the whole error output, so an empty string also demands that the run printed
    // no message there.
    std::string err;
    // Doubles as the clean-up list: after the checks just these names are deleted, so a file a
    // case writes but does not list is still there for the next one.
    std::map<std::string, std::string> files;  // "-": not written
  } cases[] = {
      {"a called script that ends runs the caller on; an empty label still takes its place",
       {{"test.txt", "call sub \"\" 4 5\nsend b.txt after @0\n"},
        {"sub.txt", "send a.txt @0 \",\" @1 \",\" @2\n"}},
       0,
       "",
       {{"a.txt", ",4,5\r\n"}, {"b.txt", "afterKESTO\r\n"}}},
      {"without a label the script name is slot 0",
       {{"test.txt", "call sub\n"}, {"sub.txt", "send a.txt @0\n"}},
       0,
       "",
       {{"a.txt", "sub\r\n"}}},
      {"return at the top ends the called script and leaves the caller's @0",
       {{"test.txt", "call sub\nsend b.txt @0\n"}, {"sub.txt", "return 7\nsend never.txt x\n"}},
       0,
       "",
       {{"b.txt", "KESTO\r\n"}, {"never.txt", "-"}}},
      {"a label and arguments",
       {{"test.txt", "call sub lab p q\n"},
        {"sub.txt", "send never.txt x\nlab:\nsend a.txt @0 @1 @2\n"}},
       0,
       "",
       {{"a.txt", "labpq\r\n"}, {"never.txt", "-"}}},
      {"pop with a label continues the caller there",
       {{"test.txt", "call sub\nsend never.txt x\nthere:\nsend b.txt here\n"},
        {"sub.txt", "pop there\nsend never2.txt x\n"}},
       0,
       "",
       {{"b.txt", "here\r\n"}, {"never.txt", "-"}, {"never2.txt", "-"}}},
      {"exit in a called script ends only that script and sets the exit code",
       {{"test.txt", "call sub\nsend b.txt back\n"}, {"sub.txt", "exit 3\nsend never.txt x\n"}},
       3,
       "",
       {{"b.txt", "back\r\n"}, {"never.txt", "-"}}},
      {"the called script's locals go with it, its globals stay",
       {{"test.txt", "call sub\nsend b.txt def(l) def(g) @g\n"},
        {"sub.txt", "local l 1\nglobal g 2\n"}},
       0,
       "",
       {{"b.txt", "012\r\n"}}},
      {"after a subroutine of the called script, its locals still shadow the caller's",
       {{"test.txt", "local y 1\ncall sub\nsend b.txt @y\n"},
        {"sub.txt", "gosub s\nlocal y 2\nsend a.txt @y\nreturn\ns:\nreturn\n"}},
       0,
       "",
       {{"a.txt", "2\r\n"}, {"b.txt", "1\r\n"}}},
      {"the caller's loop and the callee's subroutine are each their own",
       {{"test.txt", "global n 0\nmark 3\ncall sub\nloop\nsend b.txt @n\n"},
        {"sub.txt", "gosub add\nreturn\nadd:\nglobal n @n+1\nreturn\n"}},
       0,
       "",
       {{"b.txt", "3\r\n"}}},
      {"a script text at a far address runs to its Ctrl-Z",
       {{"test.txt", "call @code\nsend b.txt back\n"},
        {"code.grp", "send a.txt far\r\n\x1Asend never.txt x\r\n"}},
       0,
       "",
       {{"a.txt", "far\r\n"}, {"b.txt", "back\r\n"}, {"never.txt", "-"}}},
      {"link continues at the label of the other script and never comes back",
       {{"test.txt", "link other go\nsend never.txt x\n"},
        {"other.txt", "send never2.txt x\ngo:\nsend a.txt linked\n"}},
       0,
       "",
       {{"a.txt", "linked\r\n"}, {"never.txt", "-"}, {"never2.txt", "-"}}},
      {"a return frame that link kept points no further than the end of the new text",
       {{"test.txt", "gosub s ;" + std::string(60, '-') + "\nsend never.txt x\ns:\nlink other\n"},
        {"other.txt", "send a.txt linked\nreturn\n"}},
       0,
       "",
       {{"a.txt", "linked\r\n"}, {"never.txt", "-"}}},
      {"a restart asked for in a called script stops the caller and restarts the run",
       {{"test.txt", "call sub\nsend b.txt after\n"},
        {"sub.txt", "set nearsegmentsize 40000\nsend a.txt in sub\n"}},
       0,
       "",
       {{"a.txt", "insub\r\n"}, {"b.txt", "after\r\n"}}},
      {"merge appends a script whose labels can be reached",
       {{"test.txt", "merge extra\ngoto more\nsend never.txt x\n"},
        {"extra.txt", "more:\nsend a.txt merged\n"}},
       0,
       "",
       {{"a.txt", "merged\r\n"}, {"never.txt", "-"}}},
      {"a missing script to call",
       {{"test.txt", "send a.txt x\ncall nothere\nsend never.txt x\n"}},
       1,
       "test.txt(1): Error loading text   File \"NOTHERE.TXT\"\r\n",
       {{"a.txt", "x\r\n"}, {"never.txt", "-"}}},
      {"a missing label is reported at the call",
       {{"test.txt", "send a.txt x\ncall sub nolabel\n"}, {"sub.txt", "send never.txt x\n"}},
       1,
       "test.txt(2): Label not found\r\n",
       {{"never.txt", "-"}}},
      {"merge of a missing script",
       {{"test.txt", "merge nothere\nsend never.txt x\n"}},
       1,
       "test.txt(1): Error loading text   File \"NOTHERE.TXT\"\r\n",
       {{"never.txt", "-"}}},
      {"merge of a script that defines a label again",
       {{"test.txt", "send a.txt x\nmerge extra\nmore:\n"}, {"extra.txt", "more:\n"}},
       1,
       "test.txt(4): Duplicate label\r\n",
       {{"a.txt", "x\r\n"}}},
      {"an error in a called script",
       {{"test.txt", "call sub\nsend never.txt x\n"}, {"sub.txt", "\nxyz\n"}},
       1,
       "sub.txt(2): Unknown command\r\n",
       {{"never.txt", "-"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::test::ProcessResult run = Run(c.members);
    // The checks are EXPECT, not ASSERT, so a failing case still reaches its clean-up and the
    // later cases still run.
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.err, c.err);
    for (const auto& [file, content] : c.files) EXPECT_EQ(File(file), content) << file;
    // Without this a later case could read an earlier one's output, such as the b.txt with
    // "afterKESTO" from the first case. Removing a name that was never written is harmless:
    // fs::remove just returns false.
    for (const auto& [file, content] : c.files) fs::remove(dir_ / file);
  }
}

TEST_F(CallsScriptsTest, DeepRecursionRunsOutOfNearMemoryWithAReport) {
  const host::test::ProcessResult run =
      Run({{"test.txt", "global n 0\ncall sub\n"},
           {"sub.txt", "global n @n+1\nsend a.txt @n\ncall sub\n"}});
  EXPECT_EQ(run.exit_code, 1);
  // A substring is enough here, so the test does not depend on which script and line the message
  // names at the depth where memory ran out.
  EXPECT_NE(run.err.find("Memory error"), std::string::npos) << run.err;
  // hundreds of levels deep before the near heap is full
  EXPECT_GT(std::stoi(File("a.txt")), 100);
}

TEST_F(CallsScriptsTest, MaxcallLendsTheCallersTextToTheCalledScript) {
  // The called script makes a text of 9000 bytes: with maxcall on it fits where the caller's
  // text was, without it the top of the near heap gives the room.
  const std::string long_comment = ";" + std::string(10000, 'x') + "\n";
  // Gives the drop in @nearmem across the one set command in sub.txt, which makes the 9000-byte
  // string. The comment line in the caller takes 10003 bytes with its CR LF, so that text alone is
  // larger than the string.
  auto near_memory_taken = [&](bool maxcall) {
    Run({{"test.txt", std::string(maxcall ? "set maxcall on\n" : "") + "call sub\n" + long_comment +
                          "goto done\nsend never.txt x\ndone:\nsend b.txt back\n"},
         {"sub.txt", "send a.txt @nearmem\nset s string(9000,x)\nsend c.txt @nearmem\n"}});
    // The caller sends this only after the call has returned and goto has found a label beyond the
    // long comment, so it shows that the caller's text is usable again after being lent.
    EXPECT_EQ(File("b.txt"), "back\r\n");
    EXPECT_EQ(File("never.txt"), "-");
    // stoi stops at the CR that ends the number; it throws if the file is missing, because File
    // then gives "-".
    return std::stoi(File("a.txt")) - std::stoi(File("c.txt"));
  };
  // Strictly more than 9000, as the string's bytes all come out of the free near memory.
  EXPECT_GT(near_memory_taken(false), 9000);
  // The margin of 100 allows small changes in free memory but not the string itself.
  EXPECT_LT(near_memory_taken(true), 100);
}

// Left alone, the loop would take 5000 rounds of 10 ms, 50 seconds and so past the 20-second limit
// Run sets; only the key can end it in time. The empty list replaces the default "/d" word, and
// the key option goes to the host ahead of the library name.
TEST_F(CallsScriptsTest, AbortKeyInACalledScriptStopsTheCallerToo) {
  const host::test::ProcessResult run =
      Run({{"test.txt", "call sub\nsend b.txt after\n"},
           {"sub.txt", "mark 5000\nsend a.txt @loop\nwait 1\nloop\n"}},
          {}, {"--keys=@0.5 esc"});
  // Stopping by the abort key counts as a normal end, not as an error.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // the key comes half a second in, after 50 rounds of 10 ms
  EXPECT_EQ(File("a.txt"), "50\r\n");
  // An exit in the called script would have let the caller go on and write this file; the abort
  // key ends both.
  EXPECT_EQ(File("b.txt"), "-");
}

}  // namespace
}  // namespace kesto::calls_test
