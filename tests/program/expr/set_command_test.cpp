// The set keywords and the system variables as the script sees them, and the set, global and
// local commands on word lists.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "expr/keyword_tables.h"
#include "expr/variable_commands.h"
#include "expr_test_support.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/startup.h"

namespace kesto::testing {
namespace {

// Runs the set, global and local commands on word lists built from plain texts and checks what
// they change. Run fills a list, calls the command, releases the list and returns the error code;
// Set is Run with the set command. Results are read back through At, which evaluates "@name" as a
// script would, or straight from the settings, engine, startup and variables. The program lives as
// long as one test, so each statement starts from the state left by those before it.
class SetCommandTest : public ExprFixture {
 protected:
  // No script is running here, so the engine is given an empty argument list before any command
  // runs.
  SetCommandTest() { program_.engine().set_argument_list(NewList()); }

  // The block is zero-filled, so slots that a test does not set hold 0 and not leftover heap
  // bytes.
  uint16_t NewList() { return program_.heap().NearAllocZero(kKindOwnedList, WordList::kSlots); }

  // Runs a command on the words (texts as the evaluator makes them); gives the error code.
  int Run(void (*command)(Program&, WordList&), std::initializer_list<std::string_view> words) {
    return Run(command, std::vector<std::string_view>(words));
  }
  // Slot 0 holds the command's own name, as in "set", and the arguments follow from slot 1.
  int Run(void (*command)(Program&, WordList&), const std::vector<std::string_view>& words) {
    WordList list(program_.data(), NewList());
    int i = 0;
    for (std::string_view w : words) list.Set(i++, values().MakeText(w));
    command(program_, list);
    uint16_t block = list.block();
    program_.heap().NearReleaseHeld(block);
    // After an error TakeError also resets the stop flag, so a failing command does not leave the
    // script stopped. Without an error the flag stays as the command set it, which the near
    // segment size test relies on.
    return TakeError();
  }
  int Set(std::initializer_list<std::string_view> words) { return Run(&CommandSet, words); }
  // For words built at run time. The views point into the caller's strings, which outlive the
  // call.
  int Set(const std::vector<std::string>& words) {
    return Run(&CommandSet, std::vector<std::string_view>(words.begin(), words.end()));
  }

  // The value of "@name" as text, or "error N".
  std::string At(std::string_view name) {
    // The name is pasted in as it stands and evaluated, so it may hold quotes or operators:
    // "maxx$\"!\"" reads maxx and appends "!".
    const Result r = Evaluate("@" + std::string(name));
    if (r.value == 0) return "error " + std::to_string(r.error);
    std::string text = values().TextOf(r.value);
    values().Free(r.value);
    return text;
  }
};

// The rows build on each other and their order matters. Center, right and left exclude one
// another, so the later keyword of a statement wins, and "left off" turns right on even after
// center was 5. A keyword without a value, like the lone wrap, counts as on. For cliptext, 70000
// becomes -1 and is not cut to its low 16 bits, 4464.
TEST_F(SetCommandTest, KeywordsAndTheVariablesThatReadThem) {
  const struct {
    std::initializer_list<std::string_view> set;
    std::string_view variable;
    std::string_view value;
  } cases[] = {
      {{"set", "center", "on"}, "center", "1"},
      {{"set", "center", "on", "right", "on"}, "center", "0"},
      {{"set", "center", "on", "right", "on"}, "right", "1"},
      {{"set", "right", "on", "left", "on"}, "right", "0"},
      {{"set", "right", "on", "center", "5"}, "center", "5"},
      {{"set", "left", "off"}, "right", "1"},
      {{"set", "wrap", "off"}, "wrap", "0"},
      {{"set", "wrap"}, "wrap", "1"},
      {{"set", "cliptext", "70000"}, "cliptext", "-1"},
      {{"set", "cliptext", "-2"}, "cliptext", "-2"},
      {{"set", "fakemouse", "on"}, "mouse", "1"},
      {{"set", "fakemouse", "off"}, "mouse", "1"},  // a mouse made available stays
  };
  for (const auto& c : cases) {
    // The word after "set" names the row in a failure message.
    SCOPED_TRACE(std::string(c.variable) + " after " + std::string(*(c.set.begin() + 1)));
    ASSERT_EQ(Set(c.set), 0);
    EXPECT_EQ(At(c.variable), c.value);
  }
}

TEST_F(SetCommandTest, KeywordsReachTheirOwners) {
  ScriptSettings& s = expr().settings();
  ScriptEngine& engine = program_.engine();
  ASSERT_EQ(Set({"set", "esc", "off", "space", "on"}), 0);
  EXPECT_EQ(engine.abort_key(), 0);
  EXPECT_EQ(engine.pause_key(), 32);
  ASSERT_EQ(Set({"set", "esc", "on", "space", "off"}), 0);
  EXPECT_EQ(engine.abort_key(), 27);
  EXPECT_EQ(engine.pause_key(), 0);
  EXPECT_EQ(Set({"set", "esc", "xyzzy"}), 22);
  expr().set_keywords().set_key_name_parser([](std::string_view name) -> std::optional<uint16_t> {
    if (name == "f1") return 315;
    return std::nullopt;
  });
  ASSERT_EQ(Set({"set", "esc", "f1"}), 0);
  EXPECT_EQ(engine.abort_key(), 315);
  EXPECT_EQ(Set({"set", "space", "xyzzy", "wrap", "off"}), 22);
  EXPECT_EQ(s.wrap, 1);  // pairs after the faulty one are not applied
  ASSERT_EQ(Set({"set", "diskmax", "512", "xmsmax", "-1"}), 0);
  // Both limits are given in KB: 512 * 1024 = 524288, and -1 * 1024 wraps to 0xFFFFFC00 as an
  // unsigned 32-bit number.
  EXPECT_EQ(s.disk_limit_bytes, 524288u);
  EXPECT_EQ(s.xms_limit_bytes, 0xFFFFFC00u);
  // A number such as 5 is stored as 1 for xor, and the trailing blink without a value turns it on.
  // The abort setting is kept inverted, so "abort off" sets abort_disabled.
  ASSERT_EQ(Set({"set", "xor", "5", "abort", "off", "clearkey", "off", "blink"}), 0);
  EXPECT_EQ(s.xor_draw, 1);
  EXPECT_EQ(s.blink, 1);
  EXPECT_EQ(s.abort_disabled, 1);
  EXPECT_FALSE(engine.clear_key());
  ASSERT_EQ(Set({"set", "xor", "off", "debug", "on", "exitclear", "off"}), 0);
  EXPECT_EQ(s.xor_draw, 0);
  EXPECT_TRUE(engine.debug());
  // Another inverted setting: "exitclear off" makes no_exit_restore true.
  EXPECT_TRUE(program_.startup().settings().no_exit_restore);
  ASSERT_EQ(Set({"set", "mouseaccel", "off", "msvert", "off", "preload", "off"}), 0);
  EXPECT_EQ(s.mouse_accel, 0);
  EXPECT_EQ(s.msvert, 0);
  EXPECT_EQ(s.preload, 0);
  int blink_actions = 0;
  expr().set_keywords().OnChange(kSkBlink, [&] { ++blink_actions; });
  ASSERT_EQ(Set({"set", "blink", "off", "wrap", "on", "blink", "on"}), 0);
  // The action runs for each blink pair, not once per statement, and the wrap pair between them
  // does not trigger it.
  EXPECT_EQ(blink_actions, 2);
}

// A restart is asked for only when the size the memory would give differs from the current
// one, and the last request of a statement wins.
TEST_F(SetCommandTest, NearSegmentSizeRestartsOnlyForAnotherSize) {
  Startup& startup = program_.startup();
  // The keyword takes bytes while the startup counts paragraphs of 16 bytes.
  const std::string current = std::to_string(startup.near_segment_paragraphs() * 16);
  // The limit is in paragraphs: 32768 / 16 = 2048, and 40 bytes hold 2 whole paragraphs.
  struct Case {
    std::vector<std::string> words;
    int16_t stop;
    uint16_t limit;
  } cases[] = {
      {{"set", "nearsegmentsize", "32768"}, kStopRestart, 2048},
      {{"set", "nearsegmentsize", current}, kStopNone, startup.near_segment_paragraphs()},
      {{"set", "nearsegmentsize", "32768", "nearsegmentsize", current},
       kStopNone,
       startup.near_segment_paragraphs()},
      {{"set", "nearsegmentsize", current, "nearsegmentsize", "40"}, kStopRestart, 2},
  };
  for (const Case& c : cases) {
    // A restart request is not an error, so TakeError leaves it in the flag and it would carry
    // over into the next case.
    program_.set_stop_flag(kStopNone);
    ASSERT_EQ(Set(c.words), 0);
    EXPECT_EQ(program_.stop_flag(), c.stop) << c.words.back();
    EXPECT_EQ(startup.near_space_limit(), c.limit) << c.words.back();
  }
  program_.set_stop_flag(kStopNone);
}

TEST_F(SetCommandTest, SystemVariablesAtStart) {
  EXPECT_EQ(At("maxx"), "639");
  EXPECT_EQ(At("maxy"), "199");
  EXPECT_EQ(At("minx"), "0");
  EXPECT_EQ(At("wrap"), "1");
  EXPECT_EQ(At("runtime"), "1");
  EXPECT_EQ(At("sptr"), "0");
  EXPECT_EQ(At("fontxsize"), "0");
  EXPECT_EQ(At("gap"), "0");
  EXPECT_EQ(At("vgap"), "0");
  EXPECT_EQ(At("version"), "Version 5.0 - Jun 03 1993  Kesto for modern hosts.");
  // Read directly, the figure matches the heap exactly because no word is being evaluated.
  EXPECT_EQ(expr().system_variables().NumberOf(kSvNearmem), program_.heap().NearFreeBytes());
  const int nearmem = std::stoi(At("nearmem"));  // read while the word's blocks are held
  EXPECT_LT(nearmem, program_.heap().NearFreeBytes());
  EXPECT_GT(nearmem, program_.heap().NearFreeBytes() - 400);
  EXPECT_EQ(At("maxx$\"!\""), "639!");
  // A source replaces where the number comes from, and the next read calls it.
  expr().system_variables().SetSource(kSvMaxx, [] { return 319; });
  EXPECT_EQ(At("maxx"), "319");
  expr().system_variables().SetSource(kSvVmode, [] { return 0x314C; });
  // The number is shown as two characters, low byte first: 0x4C is "L" and 0x31 is "1".
  EXPECT_EQ(At("vmode"), "L1");
}

TEST_F(SetCommandTest, EverySystemVariableHasItsType) {
  // Long, Text and FarAddress ones; every other is a Short. The font figures give the Long 0
  // while there is no font.
  const std::set<std::string_view> longs = {
      "elapsed",   "emsfree", "fontadr",   "loop",      "memfree", "memused", "nearmem", "psp",
      "totalfree", "xmsfree", "fontxsize", "fontysize", "gap",     "sgap",    "vgap"};
  const std::set<std::string_view> texts = {"version", "vmode"};
  // The loop walks the program's own name table, so a variable added there must give a Short or be
  // listed above.
  for (size_t i = 1; i < kSystemVariableNames.size(); ++i) {
    const std::string_view name = kSystemVariableNames[i];
    if (name == "font") continue;  // the current font's name value, none before a font
    SCOPED_TRACE(std::string(name));
    const Result r = Evaluate("@" + std::string(name));
    ASSERT_NE(r.value, 0) << r.error;
    const uint16_t expected = name == "txtbuf"         ? kValueFarAddress
                              : longs.count(name) != 0 ? kValueLong
                              : texts.count(name) != 0 ? kValueText
                                                       : kValueShort;
    EXPECT_EQ(values().Kind(r.value), expected);
    values().Free(r.value);
  }
}

TEST_F(SetCommandTest, VariablesAndNumberedSlots) {
  // The name is reduced to the part between the backslash and the dot, so "a\\b.c" and "b" are the
  // same variable.
  ASSERT_EQ(Set({"set", "a\\b.c", "3", "5", "hello", "0", "zero"}), 0);
  EXPECT_EQ(At("b"), "3");
  EXPECT_EQ(At("a\\b.c"), "3");
  EXPECT_EQ(At("5"), "hello");
  EXPECT_EQ(At("0"), "zero");
  // An unset slot reads as an empty text, whereas an undefined name gives error 24.
  EXPECT_EQ(At("6"), "");
  EXPECT_EQ(At("40"), "");  // past the 33 slots of the list
  EXPECT_EQ(Set({"set", "x"}), 0);
  EXPECT_EQ(At("x"), "");
  // Reading past the list gives an empty text, but writing there is an error.
  EXPECT_EQ(Set({"set", "40", "hello"}), 22);
  EXPECT_EQ(Set({"set", "#x", "1"}), 22);
  // far memory: segment 0700h, offset 0300h
  ASSERT_EQ(Set({"set", "0x7000300", "far text"}), 0);
  // The linear address is 0x7000 + 0x300 = 0x7300.
  EXPECT_EQ(machine_.memory().ReadString(0x0700 * 16 + 0x300), "far text");
  EXPECT_EQ(At("0x7000300"), "far text");
}

TEST_F(SetCommandTest, GlobalAndLocalScopes) {
  ASSERT_EQ(Run(&CommandGlobal, {"global", "a.b", "1"}), 0);
  EXPECT_EQ(At("\"a.b\""), "error 24");  // the reference reduces the name to "a"
  // The command stores the name unreduced, so only a direct lookup finds it.
  EXPECT_NE(expr().variables().FindVariable("a.b"), 0);
  ASSERT_EQ(Run(&CommandGlobal, {"global", "x", "1"}), 0);
  // The returned value must be handed back to EndFrame, which drops the locals made since.
  const uint16_t saved = expr().variables().BeginFrame();
  ASSERT_EQ(Set({"set", "x", "5"}), 0);                   // the global exists: set changes it
  ASSERT_EQ(Set({"set", "y", "6"}), 0);                   // a new local
  ASSERT_EQ(Run(&CommandLocal, {"local", "x", "7"}), 0);  // hides the global
  EXPECT_EQ(At("x"), "7");
  expr().variables().EndFrame(saved, 0);
  // The set ran before the local x existed, so its 5 went to the global and outlives the frame,
  // while the local 7 is gone.
  EXPECT_EQ(At("x"), "5");
  EXPECT_EQ(At("y"), "error 24");
  EXPECT_EQ(Run(&CommandLocal, {"local", ",", "1"}), 22);
  EXPECT_EQ(Run(&CommandGlobal, {"global", "p", "1", "q"}), 0);  // a trailing name is ignored
  EXPECT_EQ(expr().variables().FindVariable("q"), 0);
}

}  // namespace
}  // namespace kesto::testing
