// The expression evaluator: reads one word of a line from a cursor and builds its value by
// operator-precedence parsing with two stacks. Every word of a statement is evaluated this
// way; so are function arguments (recursively), eval texts and texts of the evaluation
// service. Failures are reported here (ReportScriptError) and give no value.
#pragma once

#include <cstdint>
#include <span>

#include "pc/far_ptr.h"

namespace kesto {

class Program;
class Values;
class References;
class OperandStack;

// The state that evaluations share: the error reported when one fails, and the skip flag
// flow control sets while it scans lines it will not run.
struct EvalStatus {
  int pending_error = 22;
  bool skip = false;
};

// The bodies of the built-in functions, applied by code. The arguments are operand stack
// slots, first argument first; a body consumes them all (empties their slots) and leaves its
// result in the first. False on failure, after setting the pending error.
class FunctionBodies {
 public:
  virtual ~FunctionBodies() = default;
  virtual bool ApplyFunction(uint16_t code, std::span<const uint16_t> arg_slots) = 0;
};

class Evaluator {
 public:
  // Operand and operator stacks hold 40 entries; deeper nesting of calls is refused too.
  static constexpr int kMaxDepth = 64;

  Evaluator(Program& program, Values& values, EvalStatus& status, References& references);

  // Evaluates the word at `cursor` (a near offset into text in the data segment; leading
  // blanks and tabs are skipped) and leaves the cursor on the character that ended it. Gives
  // a new value the caller owns, or 0 after an error that has been reported.
  uint16_t EvaluateExpression(uint16_t& cursor);

  EvalStatus& status() { return status_; }
  bool skip() const { return status_.skip; }
  void set_skip(bool on) { status_.skip = on; }
  void set_pending_error(int code) { status_.pending_error = code; }

  void set_function_bodies(FunctionBodies* bodies) { functions_ = bodies; }

  // The evaluation service for programs the script started: evaluates a text of at most 255
  // characters at `text`. Numeric mode stores the result's number as 32 bits at the near
  // offset `result`; text mode copies its text with the NUL to the far address `result`.
  // Gives the result's type code, or 0xFFFF when the evaluation failed (0 or the empty text
  // is stored then).
  uint16_t EvaluationService(bool numeric, pc::FarPtr text, uint32_t result);

 private:
  enum class Outcome { kDone, kFailed, kFailedReported };
  uint16_t EvaluateOn(OperandStack& stack, uint16_t& cursor);
  Outcome Parse(OperandStack& stack, uint16_t& cursor);
  bool Apply(OperandStack& stack, uint16_t code);
  bool ApplyBinary(OperandStack& stack, uint16_t code);
  bool ApplyCompare(OperandStack& stack, uint16_t code);
  bool PushOperator(OperandStack& stack, uint16_t code);
  Outcome CallFunction(OperandStack& stack, uint16_t& cursor);
  bool PushNew(OperandStack& stack, uint16_t value);
  // Puts a new value into the slot, freeing the old one; false (pending error 21) when the
  // value could not be made.
  bool Replace(uint16_t slot, uint16_t value);
  bool ReplaceWithLong(uint16_t slot, int32_t n);
  void Report(int code);

  Program& program_;
  Values& values_;
  EvalStatus& status_;
  References& references_;
  FunctionBodies* functions_ = nullptr;
  int depth_ = 0;
  int reports_ = 0;  // errors reported so far, so a failure reported deeper is not repeated
};

}  // namespace kesto
