// Jumps, the conditional branch, block and data skipping, return frames and the end of a run.
#include "script/flow_control.h"

#include <cctype>
#include <string>

#include "expr/expressions.h"
#include "memory/near_heap.h"
#include "script/calls.h"
#include "script/current_script.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}

// Separators between the items `dataskip` counts.
bool IsDataSeparator(uint8_t c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Up to `n` bytes of the script text from `at`, fewer at its end.
std::string BytesAt(const CurrentScript& script, uint16_t at, size_t n) {
  std::string bytes;
  for (uint8_t c = script.ByteAt(at); c != 0 && bytes.size() < n; c = script.ByteAt(++at)) {
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

}  // namespace

FlowControl::FlowControl(Program& program) : program_(program) {
  program.engine().AddRunEndHook([this] { EndRun(); });
  program.expr().system_variables().SetSource(kSvLoop, [this] { return loops_.counter(); });
}

FlowControl::~FlowControl() = default;

// --- positions -------------------------------------------------------------------------------

bool FlowControl::IsNoTarget(uint16_t word) const {
  const Values& values = program_.expr().values();
  return word == 0 || (values.IsText(word) && values.TextView(word).empty());
}

int FlowControl::GotoLabel(uint16_t word) {
  if (IsNoTarget(word)) return 0;
  CurrentScript& script = program_.script();
  const std::optional<uint16_t> label =
      script.LabelLookupOrError(program_.expr().values().TextOf(word));
  if (!label) return 1;
  script.set_position(*label);
  return 0;
}

// True condition: jump to the target, or (without one) run the following lines. False
// condition without a target: skip the block. False with a target: not acted, so a command
// testing several pairs goes on with the next.
bool FlowControl::ConditionalAction(bool condition, uint16_t target_word) {
  const bool has_target = !IsNoTarget(target_word);
  if (condition) {
    if (has_target) GotoLabel(target_word);
    return true;
  }
  if (has_target) return false;
  SkipBlock(true);
  return true;
}

bool FlowControl::FirstWordOpensBlock(uint16_t line, std::string_view word) {
  ScriptEngine& engine = program_.engine();
  // The label word of a conditional: word 2, and for ifmouse also word 9. Without one the
  // conditional opens a block of its own.
  if (word == "ifmouse") {
    engine.SplitWords(line, 10);
    return IsNoTarget(engine.words()[9]) && IsNoTarget(engine.words()[2]);
  }
  engine.SplitWords(line, 3);
  return IsNoTarget(engine.words()[2]);
}

void FlowControl::SkipBlock(bool else_allowed) {
  CurrentScript& script = program_.script();
  ScriptEngine& engine = program_.engine();
  Evaluator& evaluator = program_.expr().evaluator();
  Values& values = program_.expr().values();
  // References and functions on skipped lines do nothing.
  const bool was_skipping = evaluator.skip();
  evaluator.set_skip(true);
  int nesting = 0;
  while (!script.AtEnd() && !program_.stopping()) {
    const uint16_t line = script.position();
    script.set_position(script.FindNext('\n', line));
    if (engine.SplitWords(line, 1) == 0) continue;
    const uint16_t first = engine.words()[0];
    if (!values.IsText(first)) continue;
    const std::string word(values.TextView(first));
    const uint16_t after_word = engine.words().rest_of_line();
    if (word == "if" || word == "ifmem" || word == "ifvideo" || word == "ifkey" ||
        word == "ifmouse") {
      if (FirstWordOpensBlock(line, word)) ++nesting;
    } else if (word == "endif") {
      if (nesting == 0) break;
      --nesting;
    } else if (word.starts_with("else")) {
      if (nesting == 0 && else_allowed) {
        // Go on just after the four letters, so a statement after else on its line runs.
        uint16_t at = static_cast<uint16_t>(after_word - word.size());
        if (!StartsWithIgnoringCase(BytesAt(script, at, 4), "else")) {
          at = line;
          while (IsBlank(script.ByteAt(at))) ++at;
        }
        script.set_position(static_cast<uint16_t>(at + 4));
        break;
      }
    } else if (word == "databegin") {
      uint16_t rest = after_word;
      while (IsBlank(script.ByteAt(rest))) ++rest;
      const uint8_t c = script.ByteAt(rest);
      if (c == 0 || c == ';' || c == '\r' || c == '\n') SkipDataBlock();
    }
  }
  evaluator.set_skip(was_skipping);
}

void FlowControl::SkipDataBlock() {
  CurrentScript& script = program_.script();
  while (!script.AtEnd()) {
    uint16_t at = script.position();
    script.set_position(script.NextRawLine(at));
    while (IsBlank(script.ByteAt(at))) ++at;
    if (StartsWithIgnoringCase(BytesAt(script, at, 7), "dataend")) return;
  }
}

void FlowControl::DataSkip(int32_t n) {
  References& references = program_.expr().references();
  const CurrentScript& script = program_.script();
  uint16_t p = references.data_position();
  if (p == 0 || !script.has_text()) return;
  const uint16_t start = script.text();
  const uint16_t end = script.text_end();
  auto at = [&](uint16_t i) { return script.ByteAt(i); };
  for (; n > 0 && p < end; --n) {
    while (p < end && IsDataSeparator(at(p))) ++p;
    if (p < end && at(p) == '"') {
      for (++p; p < end && at(p) != '"'; ++p) {
        if (at(p) == '\\' && p + 1 < end) ++p;
      }
      if (p < end) ++p;
    } else {
      while (p < end && !IsDataSeparator(at(p))) ++p;
    }
  }
  for (; n < 0 && p > start; ++n) {
    while (p > start && IsDataSeparator(at(p - 1))) --p;
    if (p > start && at(p - 1) == '"') {
      // back to the opening quote; a quote behind a backslash is part of the item
      for (--p; p > start; --p) {
        if (at(p - 1) == '"' && !(p - 1 > start && at(p - 2) == '\\')) {
          --p;
          break;
        }
      }
    } else {
      while (p > start && !IsDataSeparator(at(p - 1))) --p;
    }
  }
  references.set_data_position(p);
}

// --- return frames ---------------------------------------------------------------------------

bool FlowControl::PopReturn(bool move_position) {
  ScriptEngine& engine = program_.engine();
  const std::optional<ReturnFrame> frame = engine.returns().Pop();
  if (!frame) return false;
  CurrentScript& script = program_.script();
  if (move_position)
    script.set_position(static_cast<uint16_t>(script.text() + frame->return_offset));
  uint16_t arguments = engine.argument_list();
  program_.heap().NearReleaseHeld(arguments);
  engine.set_argument_list(frame->argument_list);
  // The frame that is current again began when its own call saved its caller's local size.
  const std::vector<ReturnFrame>& rest = engine.returns().frames();
  const uint16_t enclosing_start =
      rest.empty() ? program_.calls().CallFrameStart() : rest.back().local_size;
  program_.expr().variables().EndFrame(frame->local_size, enclosing_start);
  return true;
}

// --- calls between scripts and conditions of other modules -----------------------------------

void FlowControl::SetContinueLabel(uint16_t word) {
  NearHeap& heap = program_.heap();
  heap.NearReleaseHeld(continue_label_);
  if (word != 0) continue_label_ = program_.expr().values().Copy(word);
}

uint16_t FlowControl::TakeContinueLabel() {
  const uint16_t label = continue_label_;
  continue_label_ = 0;
  return label;
}

bool FlowControl::VideoModeAvailable(std::string_view mode) const {
  if (video_check_) return video_check_(mode);
  return mode == "1";
}

MouseTest FlowControl::TestMouse(WordList& words) const {
  return mouse_test_ ? mouse_test_(words) : MouseTest::kNothing;
}

void FlowControl::EndRun() {
  NearHeap& heap = program_.heap();
  FreeBindings(bindings_);
  while (!binding_frames_.empty()) {
    BindingFrame& frame = binding_frames_.back();
    FreeBindings(frame.bindings);
    heap.NearReleaseHeld(frame.word_list);
    binding_frames_.pop_back();
  }
  loops_.frames().clear();
  heap.NearReleaseHeld(continue_label_);
}

}  // namespace kesto
