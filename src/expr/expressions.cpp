// The expressions module's part in a run: what is reset before the first statement and what
// is switched off and freed after the last.
#include "expr/expressions.h"

#include "script/script_engine.h"

namespace kesto {

void Expressions::AttachRunHooks(ScriptEngine& engine) {
  engine.AddRunStartHook([this] {
    references_.set_data_position(0);
    settings_.retrace = 1;
    settings_.xor_draw = 0;
  });
  engine.AddRunEndHook([this, &engine] {
    settings_.quicktext = 0;
    settings_.monospace = 0;
    settings_.center = 0;
    settings_.right = 0;
    settings_.nocli = 0;
    settings_.xor_draw = 0;
    engine.set_debug(false);
    variables_.ResetVariables();
  });
}

}  // namespace kesto
