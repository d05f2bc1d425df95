// The statement loop and the top-level run.
#include "script/script_engine.h"

#include "expr/lowlevel.h"
#include "expr/number_text.h"
#include "expr/values.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "script/command_table.h"
#include "script/current_script.h"
#include "startup/bios_screen.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace kesto {
namespace {

// Takes one script from start to finish: reset the run state, load the text, loop over its lines,
// clean up. StatementLoop cuts a line, SplitWords evaluates it into words_, and RunStatement
// dispatches on the first word. Word lists and argument lists are heap blocks with one owner at a
// time: a subroutine call moves the block from words_ to argument_list_ and parks the caller's
// list on returns_. The program's stop flag ties the parts together, since errors, keys and
// handlers set it and the loops test it.
constexpr uint8_t kTimerVector = 0x08;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint16_t kEnter = 13;

// Zero counts as an end, so ReadPlainWord cannot run past the text. A quote does not, so one
// inside an unquoted word is kept as a character.
bool EndsWord(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

}  // namespace

ScriptEngine::ScriptEngine(Program& program) : program_(program), words_(program.data(), 0) {}

// --- the run ---------------------------------------------------------------------------------

bool ScriptEngine::RunScript(std::string_view name, const std::vector<std::string>& words) {
  CurrentScript& script = program_.script();
  // 1-4
  if (argument_list_ == 0) MakeArgumentList(words);
  // The stop flag is cleared before the video command and the load, so a stop raised by either
  // still keeps StatementLoop from running a line.
  ResetRunState();
  RunFirstVideoMode();
  // 5-6
  script.LoadScript(name);
  DataSegment& data = program_.data();
  data.SetWord(data_layout::kHeapHighWater, data.Word(data_layout::kHeapTop));
  // 7: the run itself, with the timer interrupt put back if a script left its own handler
  if (script.has_text()) {
    program_.TrimLongLivedBlocks();
    pc::Machine& machine = program_.machine();
    // Vector and mask are read before the first statement, since a script may change both. The
    // vector decides for the two: the mask is written back when the vector differs.
    const pc::FarPtr timer_vector = machine.GetVector(kTimerVector);
    const uint8_t pic_mask = machine.ports().In8(kPicMaskPort);
    script.set_position(script.text());
    StatementLoop();
    if (machine.GetVector(kTimerVector) != timer_vector) {
      machine.SetVector(kTimerVector, timer_vector);
      machine.ports().Out8(kPicMaskPort, pic_mask);
      program_.ResetSystemTimer();
    }
    script.Release();
  }
  // 8-9
  CleanUpRun();
  program_.CloseTrackFile();
  // 10
  if (program_.stop_flag() == kStopRestart) {
    program_.CloseLibrary();
    program_.startup().ForgetMemoryMark();
    return true;
  }
  return false;
}

// Slot 0 holds the program name and the words follow from slot 1. With 33 slots, 32 words fit and
// further ones are dropped; unused slots stay 0.
void ScriptEngine::MakeArgumentList(const std::vector<std::string>& words) {
  NearHeap& heap = program_.heap();
  argument_list_ = heap.NearAllocZero(kKindOwnedList, WordList::kSlots);
  WordList list(program_.data(), argument_list_);
  list.Set(0, program_.MakeText("KESTO"));
  for (size_t i = 0; i < words.size() && i + 1 < WordList::kSlots; ++i) {
    list.Set(static_cast<int>(i + 1), program_.MakeText(words[i]));
  }
}

// The hooks run last, so they see the defaults already in place. debug_ is not reset here.
void ScriptEngine::ResetRunState() {
  program_.set_stop_flag(kStopNone);
  program_.set_stopped_by_user(false);
  pending_key_ = 0;
  clear_key_ = true;
  abort_key_ = kDefaultAbortKey;
  pause_key_ = kDefaultPauseKey;
  for (const RunHook& hook : run_start_hooks_) hook();
}

// Builds a list of its own instead of using words_, so it must release it after the call. A
// missing handler is tested first, because CallHandler would report error 4 for it.
void ScriptEngine::RunFirstVideoMode() {
  const std::string& mode = program_.startup().first_run_video_mode();
  if (mode.empty()) return;
  const uint16_t entry = FindCommand("video");
  if (CommandAt(entry).handler == nullptr) return;
  NearHeap& heap = program_.heap();
  uint16_t list = heap.NearAllocZero(kKindOwnedList, WordList::kSlots);
  WordList words(program_.data(), list);
  words.Set(0, program_.MakeText("video"));
  words.Set(1, program_.MakeText(mode));
  CallHandler(entry, list);
  heap.NearReleaseHeld(list);
}

// A script can stop inside subroutines, and each frame left still owns its caller's argument list.
// Stopped two calls deep, there are two lists on the stack and a third in argument_list_.
void ScriptEngine::CleanUpRun() {
  NearHeap& heap = program_.heap();
  for (const RunHook& hook : run_end_hooks_) hook();
  // every return frame and the argument list
  while (std::optional<ReturnFrame> frame = returns_.Pop()) {
    heap.NearReleaseHeld(frame->argument_list);
  }
  heap.NearReleaseHeld(argument_list_);
  FreeWordList();
  program_.startup().RecordMemoryStatistics();
}

// --- the statement loop ----------------------------------------------------------------------

void ScriptEngine::StatementLoop() {
  CurrentScript& script = program_.script();
  while (program_.stop_flag() == kStopNone) {
    // 1-2: cut the line; handlers see the next line as where execution goes on
    if (script.AtEnd()) return;
    program_.ClearFileName();
    const uint16_t line = script.position();
    // Must come before the statement runs: a goto or loop then overwrites this position, and
    // PushReturn saves it as the place to return to.
    script.set_position(script.FindNext('\n', line));
    // 3
    if (debug_) program_.DebugDisplay(line);
    // 4-5
    const int count = SplitWords(line, kMaxStatementWords);
    if (count == 0) continue;
    RunStatement(count);
  }
}

// Tries the first word as a command, then as a label, then as a machine code address, so a command
// hides a label of the same name. A number leaves the name empty and skips both lookups.
void ScriptEngine::RunStatement(int count) {
  const uint16_t command = words_[0];
  // The command word's bytes in place: nothing below changes the heap before they are used.
  std::string_view name;
  if (program_.IsText(command)) {
    name = program_.values().TextView(command);
    if (name == ".") return;
  }
  // 6: a command
  if (const uint16_t entry = name.empty() ? 0 : FindCommand(name); entry != 0) {
    // The count includes the command word: with a minimum of 2, a command without arguments gives
    // 1 and error 5.
    if (count < CommandAt(entry).min_words) {
      program_.ReportScriptError(5);
      return;
    }
    program_.timer().MarkStatement();
    CallHandler(entry, words_.block());
    if (program_.stop_flag() == kStopNone) KeyCheck();
    return;
  }
  // 7: a label of the script, called as a subroutine
  if (!name.empty()) {
    if (std::optional<uint16_t> label = program_.script().LabelLookup(name)) {
      PushReturn(*label);
      return;
    }
  }
  // 8: machine code the script loaded, or nothing known
  const uint32_t number = static_cast<uint32_t>(program_.ValueToNumber(command));
  // The unsigned cast lets addresses with the top bit set through: 200 is refused at once, while
  // -1 becomes 4294967295 and is left to IsLoadedCode.
  if (number <= 255 || !program_.IsLoadedCode(number)) {
    program_.ReportScriptError(4);
    return;
  }
  CallMachineCode(number, count);
}

void ScriptEngine::CallHandler(uint16_t entry, uint16_t word_list) {
  const CommandEntry& command = CommandAt(entry);
  if (command.handler == nullptr) {
    // the command's subsystem is not part of this build yet
    program_.ReportScriptError(4);
    return;
  }
  WordList words(program_.data(), word_list);
  // The rest-of-line position lives in the WordList object, not in the block, so the new wrapper
  // needs it copied; CommandData reads it.
  if (word_list == words_.block()) words.set_rest_of_line(words_.rest_of_line());
  command.handler(program_, words);
}

void ScriptEngine::CallMachineCode(uint32_t address, int count) {
  DataSegment& data = program_.data();
  pc::Regs regs;
  regs.ds = data.segment();
  regs.es = data.segment();
  regs.ss = data.segment();
  regs.set_sp(static_cast<uint16_t>(data.stack_pointer()));
  const uint16_t args[3] = {static_cast<uint16_t>(count), words_.block(),
                            program_.ExternalServiceTable()};
  const pc::FarPtr target = pc::FarPtr::FromPacked(address);
  const pc::RunResult run = program_.machine().CallFar(target, args, regs, kMachineCodeBudget);
  if (!run.ok()) {
    program_.FatalReport("\r\nMachine code command failed: " + run.message + "\r\n");
  }
  // DX is the high half: DX = 1 and AX = 2 give 65538. The result goes to slot 0 of the argument
  // list, where CommandReturn also leaves its value.
  const uint32_t result = (uint32_t{regs.dx()} << 16) | regs.ax();
  if (argument_list_ != 0) {
    program_.heap().NearRelease(argument_list_);
    data.Write16(argument_list_, program_.MakeLong(static_cast<int32_t>(result)));
  }
}

int ScriptEngine::PushReturn(uint16_t target) {
  CurrentScript& script = program_.script();
  ReturnFrame frame;
  // Relative to the text start: text at 0x2000 and position 0x2150 give 0x150.
  frame.return_offset = static_cast<uint16_t>(script.position() - script.text());
  frame.argument_list = argument_list_;
  frame.local_size = program_.LocalSize();
  // The frame is filled before anything changes, so a full stack leaves the argument list,
  // position and words as they were.
  if (!returns_.Push(frame)) {
    program_.ReportScriptError(7);
    return 1;
  }
  // the statement's words become the callee's arguments, slot 0 the label name
  argument_list_ = TakeWordList();
  program_.BeginLocalFrame();
  script.set_position(target);
  return 0;
}

// --- words -----------------------------------------------------------------------------------

void ScriptEngine::FreeWordList() {
  uint16_t block = words_.block();
  if (block != 0) program_.heap().NearReleaseHeld(block);
  words_ = WordList(program_.data(), 0);
}

// Emptying words_ is what keeps the next SplitWords from freeing a block that now belongs to the
// caller.
uint16_t ScriptEngine::TakeWordList() {
  const uint16_t block = words_.block();
  words_ = WordList(program_.data(), 0);
  return block;
}

void ScriptEngine::PutWordList(uint16_t block) {
  words_ = WordList(program_.data(), block);
}

int ScriptEngine::SplitWords(uint16_t position, int maximum) {
  // This frees the previous statement's words, so a caller that needs them across a nested split
  // must take them first.
  FreeWordList();
  words_ =
      WordList(program_.data(), program_.heap().NearAllocZero(kKindOwnedList, WordList::kSlots));
  CurrentScript& script = program_.script();
  int count = 0;
  uint16_t cursor = position;
  while (count < maximum && program_.stop_flag() == kStopNone) {
    // 1-3
    const uint8_t c = script.ByteAt(cursor);
    if (c == 0 || c == ';' || c == '\r' || c == '\n') break;
    if (c == ' ' || c == '\t') {
      ++cursor;
      continue;
    }
    // One comma is passed over as a separator; in "a,,b" evaluation of the next word starts at the
    // second comma.
    if (c == ',') ++cursor;
    // 4
    const uint16_t value = program_.EvaluateWord(cursor);
    if (value == 0) break;
    // 5: the label of the line is no word
    if (count == 0 && program_.IsText(value)) {
      const std::string_view text = program_.values().TextView(value);
      if (!text.empty() && text.back() == ':') {
        uint16_t label = value;
        // The count stays 0, so "top: mark 1 3" gives three words with "mark" in slot 0, and
        // "top:" alone gives none.
        program_.heap().NearReleaseHeld(label);
        continue;
      }
    }
    // 6
    words_.Set(count++, value);
    // Set after the first real word, past any label, for commands that read the raw text behind
    // their name.
    if (count == 1) words_.set_rest_of_line(cursor);
  }
  // A stop during evaluation gives 0, so a half-split statement is not run.
  return program_.stop_flag() == kStopNone ? count : 0;
}

uint16_t ScriptEngine::ReadPlainWord(uint16_t& cursor) {
  CurrentScript& script = program_.script();
  std::string text;
  if (script.ByteAt(cursor) == '"') {
    ++cursor;
    for (uint8_t c = script.ByteAt(cursor); c != 0 && c != '"'; c = script.ByteAt(cursor)) {
      ++cursor;
      // Just these two escapes are folded; a backslash before another character stays in the text.
      if (c == '\\' && (script.ByteAt(cursor) == '"' || script.ByteAt(cursor) == '\\')) {
        c = script.ByteAt(cursor++);
      }
      text.push_back(static_cast<char>(c));
    }
    if (script.ByteAt(cursor) == '"') ++cursor;
    return program_.MakeText(text);
  }
  bool digits = true;
  for (uint8_t c = script.ByteAt(cursor); !EndsWord(c); c = script.ByteAt(++cursor)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    digits = digits && c >= '0' && c <= '9';
    text.push_back(static_cast<char>(c));
  }
  // A quoted "12" has already returned as text, and "-5" is text too, as the sign is no digit.
  if (digits && !text.empty()) return program_.MakeLong(TextToNumber(text));
  return program_.MakeText(text);
}

// --- keys ------------------------------------------------------------------------------------

void ScriptEngine::KeyCheck() {
  if (program_.stop_flag() != kStopNone) return;
  Keyboard& keyboard = program_.keyboard();
  if (!keyboard.KeyAvailable()) return;
  uint16_t key = keyboard.ReadKey();
  auto stop = [&] {
    if (debug_) program_.script().LineNumberOf(program_.script().position());
    program_.set_stop_flag(kStopScript);
    program_.set_stopped_by_user(true);
  };
  // From here the key value is also a result: 1 when a binding used the key, 0 when it was the
  // abort or pause key.
  if (program_.RunKeyBinding(key)) {
    key = 1;
  } else if (abort_key_ != 0 && key == abort_key_) {
    stop();
    key = 0;
  } else if (pause_key_ != 0 && key == pause_key_) {
    for (;;) {
      const uint16_t next = keyboard.ReadKey();
      if (next == kEnter) break;
      if (next == pause_key_) {
        // Pushed back so that the check after the next command pauses again, which steps through
        // the script one command at a time.
        keyboard.PushKey(next);
        break;
      }
      if (abort_key_ != 0 && next == abort_key_) {
        stop();
        break;
      }
    }
    key = 0;
  }
  // keep it for the commands that read keys
  if (clear_key_) {
    // With clear_key_ on, the newest key replaces an unread one. With it off, the first unread key
    // is kept and later ones return to the keyboard.
    pending_key_ = key;
  } else if (pending_key_ == 0) {
    pending_key_ = key;
  } else {
    keyboard.PushKey(key);
  }
}

}  // namespace kesto
