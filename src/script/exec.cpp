// exec: a DOS program run on the virtual PC with the script saved around it, and the
// run-script function 47h of the video BIOS interrupt that such a program (or an int 10h call
// of the script) reaches while the interpreter hooks that interrupt.
#include <string>

#include "expr/expressions.h"
#include "library/file_layer.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "script/calls.h"
#include "script/calls_commands.h"
#include "script/current_script.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/script_errors.h"
#include "script/word_list.h"
#include "startup/dos_calls.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace kesto {
namespace {

constexpr int kMemoryError = 21;
constexpr int kIllegalArguments = 22;
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kRunScriptFunction = 0x47;
constexpr uint16_t kOwnStackBytes = 1024;
constexpr size_t kMaxTail = 126;  // what a command tail holds besides its length and CR
constexpr size_t kMaxProgramName = 127;
constexpr uint8_t kTypeFailed = 2;  // the program failed on the CPU
constexpr int kMaxRoomPasses = 64;

// The memory exec hands DOS: the program name, the parameter block, the command tail and two
// empty file control blocks.
namespace exec_block {
constexpr uint16_t kName = 0;
constexpr uint16_t kParameters = 128;  // environment, then far pointers to tail, FCB 1, FCB 2
constexpr uint16_t kTail = 142;
constexpr uint16_t kFcb1 = 270;
constexpr uint16_t kFcb2 = 286;
constexpr uint16_t kBytes = 302;
}  // namespace exec_block

struct ExecResult {
  uint16_t dos_error = 0;  // the program could not be started
  uint16_t result = 0;     // termination type in the high byte, exit code in the low byte
};

ExecResult RunDosProgram(Program& program, const std::string& name, const std::string& tail) {
  DataSegment& data = program.data();
  NearHeap& heap = program.heap();
  uint16_t block = heap.NearAlloc(kKindBytes, exec_block::kBytes);
  if (block == 0) return ExecResult{kDosNoMemory, 0};
  auto at = [&](uint16_t field) { return static_cast<uint16_t>(block + field); };
  data.Fill(block, exec_block::kBytes, 0);
  data.WriteString(at(exec_block::kName), name);
  data.Write16(at(exec_block::kParameters), 0);  // a copy of the interpreter's environment
  data.WriteFarPtr(at(exec_block::kParameters + 2), data.Far(at(exec_block::kTail)));
  data.WriteFarPtr(at(exec_block::kParameters + 6), data.Far(at(exec_block::kFcb1)));
  data.WriteFarPtr(at(exec_block::kParameters + 10), data.Far(at(exec_block::kFcb2)));
  data.Write8(at(exec_block::kTail), static_cast<uint8_t>(tail.size()));
  data.WriteString(at(exec_block::kTail + 1), tail, false);
  data.Write8(at(static_cast<uint16_t>(exec_block::kTail + 1 + tail.size())), '\r');
  for (uint16_t fcb : {exec_block::kFcb1, exec_block::kFcb2}) {
    data.Fill(at(static_cast<uint16_t>(fcb + 1)), 11, ' ');  // default drive, blank name
  }
  pc::Regs r;
  r.set_ax(0x4B00);
  r.ds = data.segment();
  r.set_dx(at(exec_block::kName));
  r.es = data.segment();
  r.set_bx(at(exec_block::kParameters));
  program.machine().Int(0x21, r);
  heap.NearReleaseHeld(block);
  if (r.carry()) return ExecResult{r.ax() == 0 ? uint16_t{1} : r.ax(), 0};
  pc::Regs code;
  code.set_ah(0x4D);
  program.machine().Int(0x21, code);
  return ExecResult{0, code.ax()};
}

// Closed handle data that can be read again is dropped and the rest moved down, so the
// program finds the conventional memory the interpreter's caches held.
void GiveMemoryToProgram(HandleManager& handles) {
  for (int pass = 0; pass < kMaxRoomPasses && handles.MakeRoom() != 0; ++pass) {
  }
}

uint16_t NewArgumentList(Program& program) {
  const uint16_t list = program.heap().NearAllocZero(kKindOwnedList, WordList::kSlots);
  WordList(program.data(), list).Set(0, program.MakeText("KESTO"));
  return list;
}

}  // namespace

void CommandExec(Program& program, WordList& words) {
  Values& values = program.expr().values();
  ScriptCalls& calls = program.calls();
  ScriptEngine& engine = program.engine();
  // 1
  const std::string name = values.TextOf(words[1]);
  std::string tail;
  for (int i = 2; i < WordList::kSlots && words[i] != 0; ++i) {
    if (i > 2) tail += ' ';
    tail += values.TextOf(words[i]);
  }
  if (tail.size() > kMaxTail) {
    program.ReportScriptError(kIllegalArguments);
    return;
  }
  if (name.empty() || name.size() > kMaxProgramName) {
    program.files().set_dos_error(kDosFileNotFound);
    return;
  }
  // 2
  if (calls.PushCallFrame() != 0) return;
  engine.set_argument_list(NewArgumentList(program));
  program.TrimLongLivedBlocks();
  // the drivers' memory and the conventional memory the caches hold go to the program
  program.SuspendStoresForExec();
  GiveMemoryToProgram(program.handles());
  // 3-5
  calls.HookVideoInterrupt();
  const ExecResult outcome = RunDosProgram(program, name, tail);
  calls.UnhookVideoInterrupt();
  program.ResumeStoresAfterExec();
  calls.PopCallFrame();
  // 6
  if (outcome.dos_error != 0) {
    program.files().set_dos_error(outcome.dos_error);
    return;
  }
  const std::string& failure = program.machine().dos().last_child_failure();
  if ((outcome.result >> 8) == kTypeFailed && !failure.empty()) {
    program.FatalReport("\r\nThe program " + name + " failed: " + failure + "\r\n");
  }
  engine.set_pending_key(outcome.result);
}

// --- the video interrupt hook ----------------------------------------------------------------

void ScriptCalls::HookVideoInterrupt() {
  if (video_hooks_++ > 0) return;
  pc::Machine& machine = program_.machine();
  if (text_service_.IsNull()) {
    text_service_ = machine.AddTrap("kesto run script text", pc::TrapReturn::kInterrupt,
                                    [this](pc::Regs& r) { RunTextService(r); });
  }
  old_video_vector_ = machine.GetVector(kVideoVector);
  // cmp ah,47h / jne +5 / jmp far service / jmp far to the handler before
  const uint8_t code[] = {
      0x80,
      0xFC,
      kRunScriptFunction,
      0x75,
      0x05,
      0xEA,
      static_cast<uint8_t>(text_service_.off),
      static_cast<uint8_t>(text_service_.off >> 8),
      static_cast<uint8_t>(text_service_.seg),
      static_cast<uint8_t>(text_service_.seg >> 8),
      0xEA,
      static_cast<uint8_t>(old_video_vector_.off),
      static_cast<uint8_t>(old_video_vector_.off >> 8),
      static_cast<uint8_t>(old_video_vector_.seg),
      static_cast<uint8_t>(old_video_vector_.seg >> 8),
  };
  static_assert(sizeof(code) <= data_layout::kVideoHookSize);
  DataSegment& data = program_.data();
  data.WriteBlock(data_layout::kVideoHook, code);
  machine.SetVector(kVideoVector, data.Far(data_layout::kVideoHook));
}

void ScriptCalls::UnhookVideoInterrupt() {
  if (video_hooks_ == 0 || --video_hooks_ > 0) return;
  program_.machine().SetVector(kVideoVector, old_video_vector_);
}

void ScriptCalls::RunTextService(pc::Regs& regs) {
  regs.set_ax(RunTextForProgram(pc::FarPtr{regs.es, regs.dx()}, regs.cx()));
}

uint16_t ScriptCalls::RunTextForProgram(pc::FarPtr text, uint16_t length) {
  DataSegment& data = program_.data();
  NearHeap& heap = program_.heap();
  CurrentScript& script = program_.script();
  ScriptErrors& errors = program_.errors();
  DosCalls& dos = program_.dos();
  // A program that calls again from text run for it gets the running text saved first.
  const bool nested = script.has_text();
  if (nested && PushCallFrame() != 0) return kMemoryError;
  // the interpreter's own stack, below where it stood; its own process for the files it opens
  const uint32_t stack_pointer = data.stack_pointer();
  const uint16_t caller_psp = dos.CurrentPsp();
  uint16_t result = 0;
  uint16_t block = 0;
  if (heap.NearFreeBytes() >= kOwnStackBytes + uint32_t{length} + 1) {
    data.set_stack_pointer(stack_pointer - kOwnStackBytes);
    program_.machine().SetNativeStack(data.Far(static_cast<uint16_t>(data.stack_pointer())));
    block = heap.NearAlloc(kKindBytes, static_cast<uint16_t>(length + 1));
  }
  if (block == 0) {
    result = kMemoryError;
  } else {
    pc::Regs psp;
    psp.set_ah(0x50);
    psp.set_bx(program_.startup().psp());
    program_.machine().Int(0x21, psp);
    // 1
    data.memory().Move(data.Linear(block), text.Linear(), length);
    CurrentScript::State state;
    state.text = block;
    state.position = block;
    state.name = script.name();
    script.Put(std::move(state));
    // 2
    const ScriptErrors::DosRunState outer = errors.dos_run_state();
    errors.BeginDosRun();
    if (script.BuildLabelIndex(length) == 0) {
      script.set_position(script.text());
      program_.engine().StatementLoop();
    }
    result = static_cast<uint16_t>(errors.EndDosRun());
    errors.set_dos_run_state(outer);
    // 3: the text goes with whatever subroutines and loops it left open
    program_.set_stop_flag(kStopNone);
    program_.set_stopped_by_user(false);
    while (program_.flow().PopReturn(false)) {
    }
    program_.flow().loops().frames().clear();
    program_.expr().references().set_data_position(0);
    script.Release();
    psp.set_ah(0x50);
    psp.set_bx(caller_psp);
    program_.machine().Int(0x21, psp);
  }
  data.set_stack_pointer(stack_pointer);
  program_.machine().SetNativeStack(data.Far(static_cast<uint16_t>(stack_pointer)));
  if (nested) PopCallFrame();
  return result;
}

}  // namespace kesto
