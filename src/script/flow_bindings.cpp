// Key bindings: the statements `when` bound to keys, run from the key check between
// statements with the binding list put aside, so that no binding fires inside a bound command.
#include <algorithm>
#include <vector>

#include "expr/expressions.h"
#include "input/key_names.h"
#include "input/timer.h"
#include "memory/near_heap.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {

void FlowControl::FreeBindings(std::vector<KeyBinding>& bindings) {
  NearHeap& heap = program_.heap();
  for (KeyBinding& binding : bindings) heap.NearReleaseHeld(binding.word_list);
  bindings.clear();
}

void FlowControl::Unbind(uint16_t key) {
  NearHeap& heap = program_.heap();
  std::erase_if(bindings_, [&](KeyBinding& binding) {
    if (binding.key != key) return false;
    heap.NearReleaseHeld(binding.word_list);
    return true;
  });
}

void FlowControl::Bind(const KeyBinding& binding) {
  bindings_.insert(bindings_.begin(), binding);
}

bool FlowControl::RunBinding(uint16_t key) {
  auto found = std::find_if(bindings_.begin(), bindings_.end(),
                            [key](const KeyBinding& binding) { return binding.key == key; });
  if (found == bindings_.end()) return false;
  const KeyBinding binding = *found;
  ScriptEngine& engine = program_.engine();
  NearHeap& heap = program_.heap();
  Values& values = program_.expr().values();
  // Put the bindings and the statement's words aside.
  binding_frames_.push_back(BindingFrame{std::move(bindings_), engine.TakeWordList()});
  bindings_.clear();
  // The command runs on copies of the stored words.
  const uint16_t list = heap.NearAllocZero(kKindOwnedList, WordList::kSlots);
  const WordList stored(program_.data(), binding.word_list);
  WordList copy(program_.data(), list);
  for (int slot = 0; slot < WordList::kSlots && stored[slot] != 0; ++slot) {
    copy.Set(slot, values.Copy(stored[slot]));
  }
  engine.PutWordList(list);
  program_.timer().MarkStatement();
  engine.CallHandler(binding.entry, list);
  // Back as before: the command's words released, bindings it made dropped.
  uint16_t used = engine.TakeWordList();
  heap.NearReleaseHeld(used);
  FreeBindings(bindings_);
  BindingFrame frame = std::move(binding_frames_.back());
  binding_frames_.pop_back();
  bindings_ = std::move(frame.bindings);
  engine.PutWordList(frame.word_list);
  return true;
}

void CommandWhen(Program& program, WordList& words) {
  Values& values = program.expr().values();
  FlowControl& flow = program.flow();
  // 1-3: the key loses its old binding; without a command that is all
  const int32_t key = ParseKeyName(values.TextOf(words[1]));
  if (key == kNoKeyName) {
    program.ReportScriptError(22);
    return;
  }
  flow.Unbind(static_cast<uint16_t>(key));
  if (flow.IsNoTarget(words[2])) return;
  // 4: a command with enough words
  const uint16_t entry = values.IsText(words[2]) ? FindCommand(values.TextView(words[2])) : 0;
  if (entry == 0) {
    program.ReportScriptError(4);
    return;
  }
  const int count = words.size() - 2;
  if (count < CommandAt(entry).min_words) {
    program.ReportScriptError(5);
    return;
  }
  // 5: the words after the key move into the binding
  const uint16_t list = program.heap().NearAllocZero(kKindOwnedList, WordList::kSlots);
  WordList stored(program.data(), list);
  for (int slot = 2; slot < WordList::kSlots && words[slot] != 0; ++slot) {
    stored.Set(slot - 2, words[slot]);
    words.Set(slot, 0);
  }
  flow.Bind(KeyBinding{static_cast<uint16_t>(key), entry, list, count});
}

}  // namespace kesto
