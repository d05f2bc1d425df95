// Call frames: saving the calling script into a near block, bringing it back, and unwinding
// every call at the end of a run; the script a call word names; machine code the script may
// run as a command.
#include "script/calls.h"

#include <algorithm>
#include <vector>

#include "expr/expressions.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "script/callbacks.h"
#include "script/current_script.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kMemoryError = 21;
constexpr uint16_t kNoDataPointer = 0xFFFF;

// The fields of a call frame (a near byte block), in order; the return frames, the loop
// depth, the loop frames and the script name with its NUL follow from kReturnFrames on.
namespace frame {
constexpr uint16_t kLink = 0;
constexpr uint16_t kTextSize = 2;
constexpr uint16_t kTextHandle = 4;
constexpr uint16_t kTextPointer = 6;
constexpr uint16_t kPosition = 8;
constexpr uint16_t kTextEnd = 10;
constexpr uint16_t kDataPointer = 12;
constexpr uint16_t kArgumentList = 14;
constexpr uint16_t kLocalSize = 16;
constexpr uint16_t kLabelIndex = 18;
constexpr uint16_t kStopFlag = 20;
constexpr uint16_t kLabelCount = 22;
constexpr uint16_t kReturnDepth = 24;
constexpr uint16_t kReturnFrames = 26;
constexpr uint16_t kReturnFrameBytes = 6;
constexpr uint16_t kLoopFrameBytes = 14;
constexpr uint16_t kFixedBytes = 29;  // the fields, the loop depth and the name's NUL
}  // namespace frame

// A text given as a number: decimal digits (with a sign) or "0x" and hexadecimal digits.
bool LooksLikeNumber(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return std::all_of(text.begin() + 2, text.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
  }
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ScriptCalls::ScriptCalls(Program& program)
    : program_(program), callbacks_(std::make_unique<Callbacks>(program)) {
  program.flow().set_in_called_script([this] { return InCall(); });
  program.engine().AddRunEndHook([this] { UnwindCalls(); });
}

ScriptCalls::~ScriptCalls() = default;

int ScriptCalls::depth() const {
  int n = 0;
  for (uint16_t f = chain_; f != 0; f = program_.data().Read16(f)) ++n;
  return n;
}

// --- call frames -----------------------------------------------------------------------------

int ScriptCalls::PushCallFrame() {
  DataSegment& data = program_.data();
  NearHeap& heap = program_.heap();
  ScriptEngine& engine = program_.engine();
  CurrentScript& script = program_.script();
  std::vector<ReturnFrame>& returns = engine.returns().frames();
  std::vector<LoopFrame>& loops = program_.flow().loops().frames();
  // 1
  const uint32_t bytes = frame::kFixedBytes + frame::kReturnFrameBytes * returns.size() +
                         frame::kLoopFrameBytes * loops.size() + script.name().size();
  uint16_t block = bytes < 0xFFFF ? heap.NearAlloc(kKindBytes, static_cast<uint16_t>(bytes)) : 0;
  if (block == 0) {
    program_.ReportScriptError(kMemoryError);
    return 1;
  }
  auto put = [&](uint16_t field, uint16_t value) {
    data.Write16(static_cast<uint16_t>(block + field), value);
  };
  // 2: positions as offsets, and the text kept or moved into a handle
  CurrentScript::State state = script.Take();
  References& references = program_.expr().references();
  const uint16_t text = state.text;
  const uint16_t data_pointer = references.data_position();
  const uint16_t text_size = text != 0 ? static_cast<uint16_t>(state.text_end - text + 1) : 0;
  put(frame::kTextSize, text_size);
  put(frame::kPosition, static_cast<uint16_t>(state.position - text));
  put(frame::kTextEnd, static_cast<uint16_t>(state.text_end - text));
  put(frame::kDataPointer,
      data_pointer != 0 && text != 0 ? static_cast<uint16_t>(data_pointer - text) : kNoDataPointer);
  uint16_t handle = 0;
  if (text != 0 && program_.expr().settings().maxcall != 0) {
    HandleManager& handles = program_.handles();
    handle = handles.HandleAllocSized(text_size);
    if (handle != 0) {
      const pc::FarPtr to = handles.HandleOpen(handle);
      data.memory().Move(to.Linear(), data.Linear(text), text_size);
      handles.HandleTouchClose(handle);
      heap.NearReleaseHeld(state.text);
      heap.NearTrimHeld(block);
    }
  }
  put(frame::kTextHandle, handle);
  put(frame::kTextPointer, handle != 0 ? 0 : state.text);
  // 3
  put(frame::kArgumentList, engine.argument_list());
  engine.set_argument_list(0);
  put(frame::kLocalSize, program_.expr().variables().BeginFrame());
  put(frame::kStopFlag, static_cast<uint16_t>(program_.stop_flag()));
  put(frame::kLabelIndex, state.label_index);
  put(frame::kLabelCount, state.label_count);
  uint16_t at = frame::kReturnDepth;
  put(at, static_cast<uint16_t>(returns.size()));
  at += 2;
  for (const ReturnFrame& r : returns) {
    put(at, r.return_offset);
    put(static_cast<uint16_t>(at + 2), r.argument_list);
    put(static_cast<uint16_t>(at + 4), r.local_size);
    at += frame::kReturnFrameBytes;
  }
  put(at, static_cast<uint16_t>(loops.size()));
  at += 2;
  for (const LoopFrame& l : loops) {
    put(at, l.offset);
    data.Write32(static_cast<uint16_t>(block + at + 2), static_cast<uint32_t>(l.counter));
    data.Write32(static_cast<uint16_t>(block + at + 6), static_cast<uint32_t>(l.end));
    data.Write32(static_cast<uint16_t>(block + at + 10), static_cast<uint32_t>(l.step));
    at += frame::kLoopFrameBytes;
  }
  data.WriteString(static_cast<uint16_t>(block + at), state.name);
  // 4
  put(frame::kLink, chain_);
  chain_ = block;
  returns.clear();
  loops.clear();
  references.set_data_position(0);
  return 0;
}

void ScriptCalls::PopCallFrame() {
  if (chain_ == 0) return;
  DataSegment& data = program_.data();
  NearHeap& heap = program_.heap();
  ScriptEngine& engine = program_.engine();
  CurrentScript& script = program_.script();
  Variables& variables = program_.expr().variables();
  const uint16_t block = chain_;
  auto get = [&](uint16_t field) { return data.Read16(static_cast<uint16_t>(block + field)); };
  // 1: the called script goes, with what its own subroutines still held
  script.Release();
  program_.TrimLongLivedBlocks();
  std::vector<ReturnFrame>& returns = engine.returns().frames();
  for (ReturnFrame& r : returns) heap.NearReleaseHeld(r.argument_list);
  returns.clear();
  program_.flow().loops().frames().clear();
  // 3 (first, so that the called script's locals make room for the caller's text)
  uint16_t arguments = engine.argument_list();
  heap.NearReleaseHeld(arguments);
  engine.set_argument_list(get(frame::kArgumentList));
  const uint16_t saved_local_size = get(frame::kLocalSize);
  // 2: the caller's text back
  CurrentScript::State state;
  const uint16_t handle = get(frame::kTextHandle);
  const uint16_t text_size = get(frame::kTextSize);
  if (handle != 0) {
    HandleManager& handles = program_.handles();
    state.text = heap.FatalByteBuffer(text_size);
    const pc::FarPtr from = handles.HandleOpen(handle);
    data.memory().Move(data.Linear(state.text), from.Linear(), text_size);
    handles.HandleClose(handle);
    handles.HandleFree(handle);
  } else {
    state.text = get(frame::kTextPointer);
  }
  if (state.text != 0) {
    state.position = static_cast<uint16_t>(state.text + get(frame::kPosition));
    state.text_end = static_cast<uint16_t>(state.text + get(frame::kTextEnd));
  }
  const uint16_t data_offset = get(frame::kDataPointer);
  program_.expr().references().set_data_position(
      data_offset == kNoDataPointer || state.text == 0
          ? 0
          : static_cast<uint16_t>(state.text + data_offset));
  // 4: the caller goes on unless a key, an error or a restart request stopped the script
  if (!program_.stopped_by_user() && program_.stop_flag() != kStopRestart) {
    program_.set_stop_flag(static_cast<int16_t>(get(frame::kStopFlag)));
  }
  // 5
  state.label_index = get(frame::kLabelIndex);
  state.label_count = get(frame::kLabelCount);
  uint16_t at = frame::kReturnDepth;
  const uint16_t return_depth = get(at);
  at += 2;
  for (uint16_t i = 0; i < return_depth; ++i) {
    returns.push_back(ReturnFrame{get(at), get(static_cast<uint16_t>(at + 2)),
                                  get(static_cast<uint16_t>(at + 4))});
    at += frame::kReturnFrameBytes;
  }
  std::vector<LoopFrame>& loops = program_.flow().loops().frames();
  const uint16_t loop_depth = get(at);
  at += 2;
  for (uint16_t i = 0; i < loop_depth; ++i) {
    auto get32 = [&](uint16_t field) {
      return static_cast<int32_t>(data.Read32(static_cast<uint16_t>(block + at + field)));
    };
    loops.push_back(LoopFrame{get(at), get32(2), get32(6), get32(10)});
    at += frame::kLoopFrameBytes;
  }
  state.name = program_.stopped_by_user() ? script.name()
                                          : data.ReadString(static_cast<uint16_t>(block + at));
  script.Put(std::move(state));
  // 6
  chain_ = get(frame::kLink);
  uint16_t freed = block;
  heap.NearReleaseHeld(freed);
  // the caller's own subroutine frame is current again
  variables.EndFrame(saved_local_size, EnclosingFrameStart());
}

uint16_t ScriptCalls::CallFrameStart() const {
  if (chain_ == 0) return 0;
  return program_.data().Read16(static_cast<uint16_t>(chain_ + frame::kLocalSize));
}

uint16_t ScriptCalls::EnclosingFrameStart() const {
  // The local size saved by the innermost subroutine call of the current script, or by the
  // call that started it.
  const std::vector<ReturnFrame>& returns = program_.engine().returns().frames();
  if (!returns.empty()) return returns.back().local_size;
  return CallFrameStart();
}

void ScriptCalls::UnwindCalls() {
  if (chain_ == 0) return;
  while (chain_ != 0) PopCallFrame();
  // the script that was running when the run ended goes with the run
  program_.script().Release();
  program_.flow().loops().frames().clear();
}

// --- what a call word names ------------------------------------------------------------------

ScriptCalls::ScriptSource ScriptCalls::SourceOf(uint16_t word) {
  Values& values = program_.expr().values();
  ScriptSource source;
  if (!values.IsText(word) || LooksLikeNumber(values.TextView(word))) {
    source.far_text = pc::FarPtr::FromPacked(static_cast<uint32_t>(values.ValueToNumber(word)));
    source.name = values.TextOf(word);
  } else {
    source.name = values.TextOf(word);
  }
  return source;
}

void ScriptCalls::ClampFrames(uint16_t length) {
  for (ReturnFrame& r : program_.engine().returns().frames()) {
    r.return_offset = std::min(r.return_offset, length);
  }
  for (LoopFrame& l : program_.flow().loops().frames()) l.offset = std::min(l.offset, length);
}

// --- machine code run as a command -----------------------------------------------------------

void ScriptCalls::FillCallbackTable() {
  callbacks_->FillCallbackTable();
}

uint16_t ScriptCalls::ExternalServiceTable() {
  return callbacks_->ExternalServiceTable();
}

bool ScriptCalls::IsLoadedCode(uint32_t far_address) {
  const uint32_t linear = pc::FarPtr::FromPacked(far_address).Linear();
  HandleManager& handles = program_.handles();
  for (uint32_t h = 1; h <= handles.handle_count(); ++h) {
    const HandleEntry e = handles.Entry(static_cast<uint16_t>(h));
    if (!e.has(kHandleInUse) || !e.has(kHandleOpen) || e.address().IsNull()) continue;
    const uint32_t start = e.address().Linear();
    if (linear >= start && linear < start + handles.HandleChainSize(static_cast<uint16_t>(h))) {
      return true;
    }
  }
  return false;
}

}  // namespace kesto
