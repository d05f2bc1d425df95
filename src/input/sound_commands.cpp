// note and noise: their arguments turned into on and off times of the tone loop.
#include "input/sound_commands.h"

#include <cstdlib>
#include <string>

#include "expr/expressions.h"
#include "expr/number_text.h"
#include "input/keyboard.h"
#include "input/sound.h"
#include "input/timer.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kIllegalArgument = 22;
constexpr int32_t kMaxNoteHundredths = 1000;

// period x numerator / denominator in unsigned 32-bit arithmetic; 0 when the product or the
// divisor is 0 or the quotient does not fit 16 bits.
uint16_t Share(uint16_t period, uint32_t numerator, uint32_t denominator) {
  const uint32_t product = uint32_t{period} * numerator;
  if (product == 0 || denominator == 0) return 0;
  const uint32_t quotient = product / denominator;
  return quotient > 0xFFFF ? 0 : static_cast<uint16_t>(quotient);
}

}  // namespace

void CommandNote(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Sound& sound = program.sound();
  // 1
  uint16_t period = static_cast<uint16_t>(values.ValueToNumber(words[1]));
  const int32_t duration = values.ValueToNumber(words[3]);
  if (period == 0) {
    Timer& timer = program.timer();
    if (timer.WaitHundredths(static_cast<uint16_t>(duration), timer.statement_mark()) &&
        !program.stopping()) {
      program.keyboard().WaitUntilKeyAvailable();
      program.engine().KeyCheck();
    }
    return;
  }
  // 2
  if (values.IsText(words[4])) {
    const std::string relative = values.TextOf(words[4]);
    if (!relative.empty() && (relative[0] == 'r' || relative[0] == 'R'))
      period = static_cast<uint16_t>(period + sound.last_period());
  }
  sound.set_last_period(period);
  // 3
  uint16_t on = 0;
  const std::string duty = values.IsText(words[2]) ? values.TextOf(words[2]) : std::string();
  if (const size_t slash = duty.find('/'); slash != std::string::npos) {
    on = Share(period, static_cast<uint32_t>(TextToNumber(duty.substr(0, slash))),
               static_cast<uint32_t>(TextToNumber(duty.substr(slash + 1))));
  } else {
    on = Share(period, static_cast<uint32_t>(values.ValueToNumber(words[2])), 100);
  }
  // 4: a share of the whole period or more leaves one unit for the off-time, as a share of
  // exactly the period does (instead of an off-time that wraps round to thousands of units)
  if (on == 0) on = 1;
  if (on >= period) on = static_cast<uint16_t>(period - 1);
  const uint16_t off = static_cast<uint16_t>(period - on);
  // 5
  if (on == 0 || off == 0 || duration < 0 || duration > kMaxNoteHundredths) {
    program.ReportScriptError(kIllegalArgument);
    return;
  }
  sound.PlayTone(on, off, static_cast<uint32_t>(duration));
}

void CommandNoise(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Sound& sound = program.sound();
  const int32_t from = static_cast<uint16_t>(values.ValueToNumber(words[1]));
  const int32_t to = static_cast<uint16_t>(values.ValueToNumber(words[2]));
  const int32_t duration = static_cast<int16_t>(values.ValueToNumber(words[3]));
  if (duration < 0) {
    sound.PlayTone(static_cast<uint16_t>(from), static_cast<uint16_t>(to),
                   static_cast<uint32_t>(-duration));
    return;
  }
  if (from == to) {
    const auto half = static_cast<uint16_t>(from / 2);
    sound.PlayTone(half, half, static_cast<uint32_t>(duration));
    return;
  }
  if (duration == 0) return;
  // a sweep: one half-period after another, each for the step time
  const int32_t span = std::abs(to - from);
  int32_t step_time = duration / span;
  int32_t step = 1;
  if (step_time == 0) {
    step = span / duration;
    step_time = 1;
  }
  auto play = [&](int32_t x) {
    sound.PlayTone(static_cast<uint16_t>(x), static_cast<uint16_t>(x),
                   static_cast<uint32_t>(step_time));
  };
  if (from >= to) {
    for (int32_t x = from; x >= to && !program.stopping(); x -= step) play(x);
  } else {
    for (int32_t x = from; x <= to && !program.stopping(); x += step) play(x);
  }
}

}  // namespace kesto
