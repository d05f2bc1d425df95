// Conditions and blocks: if, ifmem, ifvideo, ifkey, ifmouse, else and endif. Each form finds
// its condition and hands it with its label word to the conditional branch.
#include <string>

#include "expr/expressions.h"
#include "input/key_names.h"
#include "pc/machine.h"
#include "script/flow_commands.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace kesto {
namespace {

constexpr int kIllegalArgument = 22;
constexpr uint16_t kPspTopOfMemory = 0x02;

}  // namespace

void CommandIf(Program& program, WordList& words) {
  const bool condition = program.expr().values().ValueToNumber(words[1]) != 0;
  program.flow().ConditionalAction(condition, words[2]);
}

void CommandIfmem(Program& program, WordList& words) {
  // conventional memory from the program segment prefix to the top of memory
  const uint16_t psp = program.startup().psp();
  const uint16_t top = program.machine().memory().Read16(pc::FarPtr{psp, kPspTopOfMemory});
  const int64_t bytes = (int64_t{top} - psp) * 16;
  const bool condition = bytes >= program.expr().values().ValueToNumber(words[1]);
  program.flow().ConditionalAction(condition, words[2]);
}

void CommandIfvideo(Program& program, WordList& words) {
  std::string mode = program.expr().values().TextOf(words[1]).substr(0, 2);
  for (char& c : mode) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  program.flow().ConditionalAction(program.flow().VideoModeAvailable(mode), words[2]);
}

void CommandIfkey(Program& program, WordList& words) {
  Values& values = program.expr().values();
  ScriptEngine& engine = program.engine();
  for (int slot = 1; words[slot] != 0; slot += 2) {
    const int32_t key = ParseKeyName(values.TextOf(words[slot]));
    if (key == kNoKeyName) {
      program.ReportScriptError(kIllegalArgument);
      return;
    }
    const bool matched = engine.pending_key() == key;
    // The branch may skip lines and so release the words: nothing is read after it.
    if (program.flow().ConditionalAction(matched, words[slot + 1])) {
      if (matched) engine.set_pending_key(0);
      return;
    }
  }
}

void CommandIfmouse(Program& program, WordList& words) {
  const MouseTest test = program.flow().TestMouse(words);
  if (test == MouseTest::kNothing || test == MouseTest::kBranched) return;
  program.flow().ConditionalAction(test == MouseTest::kTrue, words[2]);
}

void CommandElse(Program& program, WordList&) {
  // reached by running the if part: on after the matching endif
  program.flow().SkipBlock(false);
}

void CommandEndif(Program& program, WordList& words) {
  if (words[1] != 0) program.ReportScriptError(kIllegalArgument);
}

}  // namespace kesto
