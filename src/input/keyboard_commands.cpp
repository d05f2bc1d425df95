// getkey, and the key name parser handed to the set keywords.
#include "input/keyboard_commands.h"

#include <string>

#include "expr/char_class.h"
#include "expr/expressions.h"
#include "input/key_names.h"
#include "memory/data_segment.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

// Hands the key held by the script engine to a script variable, and gives the set keywords a way
// to turn key names into codes. The getkey command checks the variable's name, builds the value,
// finds or makes the variable and stores the value; only then is the pending key cleared.
// ConnectKeyboard just installs a callback and touches no key state.
constexpr int kMemoryError = 21;
constexpr int kIllegalArgument = 22;

}  // namespace

void CommandGetkey(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Variables& variables = program.expr().variables();
  ScriptEngine& engine = program.engine();
  const std::string name = values.TextOf(words[1]);
  if (name.empty() || !IsNameChar(static_cast<uint8_t>(name[0]))) {
    program.ReportScriptError(kIllegalArgument);
    return;
  }
  const uint16_t key = engine.pending_key();
  uint16_t value = 0;
  if (program.flow().IsNoTarget(words[2])) {
    // the code itself, low byte first: a character is a one-character text, no key the empty
    value = values.Alloc(kValueText, 3);
    if (value != 0) {
      program.data().Write16(value, key);
      program.data().Write8(static_cast<uint16_t>(value + 2), 0);
    }
  } else {
    value = values.MakeText(KeyName(key));
  }
  uint16_t field = variables.FindVariable(name);
  // A new local is made only once there is a value for it. If no variable can be had, nothing owns
  // the value, so it is freed here, and the key stays pending.
  if (field == 0 && value != 0) field = variables.NewLocal(name);
  if (field == 0) {
    if (value != 0) values.Free(value);
    program.ReportScriptError(kMemoryError);
    return;
  }
  values.Release(field);
  values.Set(field, value);
  engine.set_pending_key(0);
}

void ConnectKeyboard(Program& program) {
  program.expr().set_keywords().set_key_name_parser(
      [](std::string_view name) -> std::optional<uint16_t> {
        const int32_t key = ParseKeyName(name);
        // The sentinel is tested at 32 bits, before narrowing could turn it into a key code.
        if (key == kNoKeyName) return std::nullopt;
        return static_cast<uint16_t>(key);
      });
}

}  // namespace kesto
