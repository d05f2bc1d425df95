// Counted loops: mark pushes a frame, loop steps the counter or leaves, break leaves early.
// A loop ends only when its counter meets the end value exactly: mark 1 10 4 counts 1, 5, 9,
// 13, ... and never ends by itself.
#include "expr/expressions.h"
#include "script/current_script.h"
#include "script/flow_commands.h"
#include "script/flow_control.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kBadLoopCount = 6;
constexpr int kNestedTooDeep = 7;
constexpr int kLoopWithoutMark = 8;

}  // namespace

void CommandMark(Program& program, WordList& words) {
  FlowControl& flow = program.flow();
  Values& values = program.expr().values();
  // 1
  if (flow.loops().depth() >= LoopStack::kMaxFrames) {
    program.ReportScriptError(kNestedTooDeep);
    return;
  }
  // 2-3
  LoopFrame frame;
  if (flow.IsNoTarget(words[2])) {
    frame.counter = 1;
    frame.end = values.ValueToNumber(words[1]);
  } else {
    frame.counter = values.ValueToNumber(words[1]);
    frame.end = values.ValueToNumber(words[2]);
  }
  if (!flow.IsNoTarget(words[3])) {
    frame.step = values.ValueToNumber(words[3]);
  } else {
    frame.step = frame.end < frame.counter ? -1 : 1;
  }
  // 4: a step that can never reach the end
  const int64_t d = int64_t{frame.end} - frame.counter;
  if (frame.step == 0 || (frame.step < 0 && d > 0) || (frame.step > 0 && d < 0)) {
    program.ReportScriptError(kBadLoopCount);
    return;
  }
  // 5
  const CurrentScript& script = program.script();
  frame.offset = static_cast<uint16_t>(script.position() - script.text());
  flow.loops().Push(frame);
}

void CommandLoop(Program& program, WordList&) {
  LoopStack& loops = program.flow().loops();
  LoopFrame* frame = loops.top();
  if (frame == nullptr) {
    program.ReportScriptError(kLoopWithoutMark);
    return;
  }
  if (frame->counter == frame->end) {
    loops.Pop();
    return;
  }
  frame->counter = static_cast<int32_t>(static_cast<uint32_t>(frame->counter) +
                                        static_cast<uint32_t>(frame->step));
  CurrentScript& script = program.script();
  script.set_position(static_cast<uint16_t>(script.text() + frame->offset));
}

void CommandBreak(Program& program, WordList& words) {
  FlowControl& flow = program.flow();
  if (flow.loops().top() == nullptr) return;
  flow.loops().Pop();
  flow.GotoLabel(words[1]);
}

}  // namespace kesto
