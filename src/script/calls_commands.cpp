// call (another script as a subroutine, by name or far address, with a label and arguments),
// link (continue in another script) and merge (append a script to the current one).
#include "script/calls_commands.h"

#include <string>

#include "expr/expressions.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "script/calls.h"
#include "script/current_script.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kMemoryError = 21;
constexpr int kErrorLoadingText = 128 + 2;
constexpr int kLabelNotFound = 12;

// The statement's words with the first `drop` removed, as a list the caller owns: the loop's
// own list when the handler runs with it, else the values moved into a new list.
uint16_t ArgumentsFrom(Program& program, WordList& words, int drop) {
  NearHeap& heap = program.heap();
  ScriptEngine& engine = program.engine();
  uint16_t list = words.block();
  if (engine.words().block() == list) {
    engine.TakeWordList();
  } else {
    list = heap.NearAllocZero(kKindOwnedList, WordList::kSlots);
    WordList moved(program.data(), list);
    for (int i = 0; i < WordList::kSlots; ++i) {
      moved.Set(i, words[i]);
      words.Set(i, 0);
    }
  }
  WordList arguments(program.data(), list);
  for (int i = 0; i < drop; ++i) {
    uint16_t dropped = arguments[i];
    heap.NearReleaseHeld(dropped);
  }
  for (int i = 0; i < WordList::kSlots; ++i) {
    arguments.Set(i, i + drop < WordList::kSlots ? arguments[i + drop] : 0);
  }
  return list;
}

}  // namespace

void CommandCall(Program& program, WordList& words) {
  ScriptCalls& calls = program.calls();
  ScriptEngine& engine = program.engine();
  CurrentScript& script = program.script();
  FlowControl& flow = program.flow();
  // 1
  const ScriptCalls::ScriptSource source = calls.SourceOf(words[1]);
  const bool has_label = !flow.IsNoTarget(words[2]);
  const std::string label = has_label ? program.expr().values().TextOf(words[2]) : "";
  // 2-3: a script that cannot be loaded has reported and stopped; the caller comes back
  if (calls.PushCallFrame() != 0) return;
  if (script.LoadScript(source.name, source.far_text) != 0) {
    calls.PopCallFrame();
    return;
  }
  // 4
  uint16_t start = script.text();
  if (has_label) {
    const std::optional<uint16_t> found = script.LabelLookup(label);
    if (!found) {
      // reported in the caller, at the call
      calls.PopCallFrame();
      if (!program.stopping()) program.ReportScriptError(kLabelNotFound);
      return;
    }
    start = *found;
  }
  // 5: slot 0 the label (or the script when there is no label word), then the arguments;
  // an empty label word starts at the top but still stands before the arguments
  engine.set_argument_list(ArgumentsFrom(program, words, words[2] != 0 ? 2 : 1));
  // 6-7
  script.set_position(start);
  engine.StatementLoop();
  calls.PopCallFrame();
  // 8: a pop with a label at the top of the called script continues the caller there
  uint16_t continue_label = flow.TakeContinueLabel();
  if (continue_label != 0) {
    const std::string name = program.expr().values().TextOf(continue_label);
    program.heap().NearReleaseHeld(continue_label);
    if (!program.stopping()) {
      if (const std::optional<uint16_t> found = script.LabelLookupOrError(name)) {
        script.set_position(*found);
      }
    }
  }
}

void CommandLink(Program& program, WordList& words) {
  ScriptCalls& calls = program.calls();
  CurrentScript& script = program.script();
  const ScriptCalls::ScriptSource source = calls.SourceOf(words[1]);
  const bool has_label = !program.flow().IsNoTarget(words[2]);
  const std::string label = has_label ? program.expr().values().TextOf(words[2]) : "";
  if (script.LoadScript(source.name, source.far_text) != 0) return;
  program.expr().references().set_data_position(0);
  // the return and loop stacks stay; what they point at must lie inside the new text
  calls.ClampFrames(script.length());
  script.set_position(script.text());
  if (has_label) {
    if (const std::optional<uint16_t> found = script.LabelLookupOrError(label)) {
      script.set_position(*found);
    }
  }
}

void CommandMerge(Program& program, WordList& words) {
  ScriptCalls& calls = program.calls();
  CurrentScript& script = program.script();
  DataSegment& data = program.data();
  NearHeap& heap = program.heap();
  HandleManager& handles = program.handles();
  pc::Memory& memory = program.machine().memory();
  // 1: the size of the addition
  const ScriptCalls::ScriptSource source = calls.SourceOf(words[1]);
  uint32_t addition = 0;
  if (source.far_text) {
    addition = static_cast<uint32_t>(memory.ReadString(source.far_text->Linear(), 0xFFFF).size());
  } else {
    const std::optional<uint32_t> size = program.OpenInput(source.name, ".txt");
    if (!size) {
      program.CloseInput();
      program.ReportScriptError(kErrorLoadingText);
      return;
    }
    addition = *size;
  }
  // 2: the old text through a handle into a block with room for both
  CurrentScript::State state = script.Take();
  const uint16_t old_length =
      state.text != 0 ? static_cast<uint16_t>(state.text_end - state.text) : 0;
  const uint16_t position = static_cast<uint16_t>(state.position - state.text);
  References& references = program.expr().references();
  const uint16_t data_pointer = references.data_position();
  const uint16_t data_offset = static_cast<uint16_t>(data_pointer - state.text);
  uint16_t handle = old_length != 0 ? handles.HandleAllocSized(old_length) : 0;
  if (handle != 0) {
    const pc::FarPtr to = handles.HandleOpen(handle);
    memory.Move(to.Linear(), data.Linear(state.text), old_length);
    handles.HandleTouchClose(handle);
  }
  const std::string old_text = handle == 0 && state.text != 0 ? data.ReadString(state.text) : "";
  heap.NearReleaseHeld(state.text);
  heap.NearReleaseHeld(state.label_index);
  state.label_count = 0;
  program.TrimLongLivedBlocks();
  const uint32_t total = uint32_t{old_length} + addition;
  state.text =
      total + 1 < 0xFFFF ? heap.NearAlloc(kKindBytes, static_cast<uint16_t>(total + 1)) : 0;
  if (state.text == 0) {
    if (handle != 0) handles.HandleFree(handle);
    if (!source.far_text) program.CloseInput();
    state.text_end = state.position = 0;
    script.Put(std::move(state));
    program.ReportScriptError(kMemoryError);
    return;
  }
  if (handle != 0) {
    const pc::FarPtr from = handles.HandleOpen(handle);
    memory.Move(data.Linear(state.text), from.Linear(), old_length);
    handles.HandleClose(handle);
    handles.HandleFree(handle);
  } else {
    data.WriteString(state.text, old_text, false);
  }
  // 3: the addition behind the old text
  const uint16_t behind = static_cast<uint16_t>(state.text + old_length);
  uint16_t length = static_cast<uint16_t>(total);
  bool read_failed = false;
  if (source.far_text) {
    memory.Move(data.Linear(behind), source.far_text->Linear(), addition);
  } else {
    read_failed = !program.ReadInput(data.Far(behind), static_cast<uint16_t>(addition));
    program.CloseInput();
    if (read_failed) length = old_length;
  }
  // 4: one label index over both parts; the position as it was
  script.Put(std::move(state));
  script.BuildLabelIndex(length);
  script.set_position(static_cast<uint16_t>(script.text() + position));
  if (data_pointer != 0)
    references.set_data_position(static_cast<uint16_t>(script.text() + data_offset));
  if (read_failed) program.ReportScriptError(kErrorLoadingText);
}

}  // namespace kesto
