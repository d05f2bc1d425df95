// Running scripts: the top-level run with its per-run reset and clean-up, the statement loop
// (split the line into words, find the command, check its word count, call its handler, check
// the keyboard), label calls, machine code run as a command, and the per-statement state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/return_stack.h"
#include "script/word_list.h"

namespace kesto {

class Program;

inline constexpr uint16_t kDefaultAbortKey = 27;  // Esc
inline constexpr uint16_t kDefaultPauseKey = 32;  // space
inline constexpr int kMaxStatementWords = 32;

class ScriptEngine {
 public:
  explicit ScriptEngine(Program& program);

  // The top-level run of the first script with the command-line words. True when the run
  // ended with a restart request (the library is closed then and the interpreter restarts).
  bool RunScript(std::string_view name, const std::vector<std::string>& words);
  // Runs the current script from its position until the stop flag is set or the text ends.
  // Re-entrant: calls between scripts run nested loops.
  void StatementLoop();
  // Splits the statement at `position` into a new word list of at most `maximum` words.
  // Gives the number of words, 0 when the stop flag is set or the evaluation failed.
  int SplitWords(uint16_t position, int maximum);
  // After a statement: bindings, the abort key, the pause key, the pending key.
  void KeyCheck();
  // A label call or gosub: pushes a return frame, the word list becomes the argument list and
  // the position moves to `target`. 0, or 1 after error 7 (the return stack is full).
  int PushReturn(uint16_t target);

  // --- the current statement -----------------------------------------------------------
  WordList& words() { return words_; }
  // Takes the word list away from the loop (it is not freed when the next line is split).
  uint16_t TakeWordList();
  // Makes `block` the statement's word list; the one there before must have been taken.
  void PutWordList(uint16_t block);
  // Runs a handler with a word list block, as the loop does for a command found in the table.
  void CallHandler(uint16_t entry, uint16_t word_list);

  // --- per-statement state, read and set by the settings and key commands ----------------
  uint16_t pending_key() const { return pending_key_; }
  void set_pending_key(uint16_t key) { pending_key_ = key; }
  uint16_t abort_key() const { return abort_key_; }
  void set_abort_key(uint16_t key) { abort_key_ = key; }
  uint16_t pause_key() const { return pause_key_; }
  void set_pause_key(uint16_t key) { pause_key_ = key; }
  bool clear_key() const { return clear_key_; }
  void set_clear_key(bool on) { clear_key_ = on; }
  bool debug() const { return debug_; }
  void set_debug(bool on) { debug_ = on; }

  // A word read as plain text (quotes removed, escapes \" and \\) or, when it is all
  // decimal digits, as a number; for running before the expression evaluator takes over.
  uint16_t ReadPlainWord(uint16_t& cursor);

  // --- argument list and return stack ----------------------------------------------------
  // The argument list of the current call level (a 33-slot near block), 0 before the first run.
  uint16_t argument_list() const { return argument_list_; }
  void set_argument_list(uint16_t list) { argument_list_ = list; }
  ReturnStack& returns() { return returns_; }

  // --- hooks of the modules whose state a run resets and cleans up -----------------------
  using RunHook = std::function<void()>;
  void AddRunStartHook(RunHook hook) { run_start_hooks_.push_back(std::move(hook)); }
  void AddRunEndHook(RunHook hook) { run_end_hooks_.push_back(std::move(hook)); }

 private:
  void ResetRunState();
  void CleanUpRun();
  void RunFirstVideoMode();
  void RunStatement(int count);
  void CallMachineCode(uint32_t address, int count);
  void FreeWordList();
  void MakeArgumentList(const std::vector<std::string>& words);

  Program& program_;
  WordList words_;
  ReturnStack returns_;
  uint16_t argument_list_ = 0;
  uint16_t pending_key_ = 0;
  uint16_t abort_key_ = kDefaultAbortKey;
  uint16_t pause_key_ = kDefaultPauseKey;
  bool clear_key_ = true;
  bool debug_ = false;
  std::vector<RunHook> run_start_hooks_;
  std::vector<RunHook> run_end_hooks_;
};

}  // namespace kesto
