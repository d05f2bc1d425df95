// timer, wait and waitkey; @elapsed; set nocli off re-arming the timer.
#include "input/timer_commands.h"

#include "expr/expressions.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

// The key check of the statement loop, repeated until it takes a key or the script stops.
void WaitForKeyCheck(Program& program) {
  // Tested before blocking, so that a script already stopping does not sit waiting for a key.
  if (program.stopping()) return;
  program.keyboard().WaitUntilKeyAvailable();
  program.engine().KeyCheck();
}

}  // namespace

void CommandTimer(Program& program, WordList&) {
  program.timer().MarkTimerCommand();
}

void CommandWait(Program& program, WordList& words) {
  // 1
  if (words[1] == 0) {
    // Without n there is no time limit, so the target word is not looked at.
    WaitForKeyCheck(program);
    return;
  }
  // 2
  const uint16_t n = static_cast<uint16_t>(program.expr().values().ValueToNumber(words[1]));
  if (n == 0) return;
  // 3
  Timer& timer = program.timer();
  bool key_ended = false;
  if (timer.timer_pending()) {
    // A mark serves one wait: it is cleared before waiting, and the next wait without a new timer
    // command measures from its own start. With timer, 30 hundredths of work and then wait 100,
    // about 70 hundredths remain.
    timer.clear_timer_pending();
    key_ended = timer.WaitHundredths(n, timer.timer_mark());
  } else {
    key_ended = timer.WaitHundredths(n, timer.statement_mark());
  }
  // 4-5
  if (key_ended) {
    // The key that cut the wait short still has to go through the key check; the target is not
    // taken on this path.
    WaitForKeyCheck(program);
  } else if (words[2] != 0) {
    program.flow().ConditionalAction(true, words[2]);
  }
}

void ConnectTimer(Program& program) {
  Timer& timer = program.timer();
  // The timer is captured by reference and read at each evaluation, so it must outlive the
  // registered source.
  program.expr().system_variables().SetSource(
      kSvElapsed, [&timer] { return static_cast<int32_t>(timer.ElapsedMs(timer.timer_mark())); });
  const ScriptSettings& settings = program.expr().settings();
  program.expr().set_keywords().OnChange(kSkNocli, [&timer, &settings] {
    if (settings.nocli == 0) timer.Rearm();
  });
}

}  // namespace kesto
