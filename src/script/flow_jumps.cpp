// Jumps and subroutines: goto, gosub (label calls are the statement loop's), return with a
// value, pop, and exit.
#include "expr/expressions.h"
#include "memory/near_heap.h"
#include "script/current_script.h"
#include "script/flow_commands.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kReturnWithoutGosub = 9;

}  // namespace

void CommandGoto(Program& program, WordList& words) {
  program.flow().GotoLabel(words[1]);
}

void CommandGosub(Program& program, WordList& words) {
  FlowControl& flow = program.flow();
  if (flow.IsNoTarget(words[1])) return;
  const std::optional<uint16_t> label =
      program.script().LabelLookupOrError(program.expr().values().TextOf(words[1]));
  if (!label) return;
  // The label name becomes slot 0 of the callee's arguments.
  uint16_t command = words[0];
  for (int slot = 0; slot + 1 < WordList::kSlots; ++slot) words.Set(slot, words[slot + 1]);
  words.Set(WordList::kSlots - 1, 0);
  program.heap().NearReleaseHeld(command);
  program.engine().PushReturn(*label);
}

void CommandReturn(Program& program, WordList& words) {
  FlowControl& flow = program.flow();
  ScriptEngine& engine = program.engine();
  if (engine.returns().empty()) {
    if (flow.InCalledScript()) {
      program.set_stop_flag(kStopScript);
    } else {
      program.ReportScriptError(kReturnWithoutGosub);
    }
    return;
  }
  // The value leaves the word list before the frame goes; the caller reads it as @0.
  const uint16_t value = words[1];
  words.Set(1, 0);
  flow.PopReturn(true);
  if (value == 0) return;
  Values& values = program.expr().values();
  const uint16_t slot0 = engine.argument_list();
  if (slot0 == 0) {
    values.Free(value);
    return;
  }
  values.Release(slot0);
  values.Set(slot0, value);
}

void CommandPop(Program& program, WordList& words) {
  FlowControl& flow = program.flow();
  if (program.engine().returns().empty()) {
    if (flow.InCalledScript()) {
      program.set_stop_flag(kStopScript);
      flow.SetContinueLabel(flow.IsNoTarget(words[1]) ? 0 : words[1]);
    }
    return;
  }
  flow.PopReturn(false);
  flow.GotoLabel(words[1]);
}

void CommandExit(Program& program, WordList& words) {
  program.set_stop_flag(kStopScript);
  const int32_t code = words[1] != 0 ? program.expr().values().ValueToNumber(words[1]) : 0;
  program.set_exit_code(static_cast<uint16_t>(code));
}

}  // namespace kesto
