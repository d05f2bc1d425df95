// The evaluator's main loop: operands and operators of one word, read from the cursor and
// reduced on the two stacks by rank, with function calls evaluated recursively.
#include "expr/evaluator.h"

#include <optional>
#include <string>

#include "expr/char_class.h"
#include "expr/find_keyword.h"
#include "expr/function_table.h"
#include "expr/operand_stack.h"
#include "expr/operators.h"
#include "expr/scan_token.h"
#include "expr/segment_bytes.h"
#include "expr/values.h"
#include "memory/data_segment.h"
#include "startup/program.h"

namespace kesto {
namespace {

// EvaluateOn reports this code directly; PushNew and Replace leave it in pending_error when a
// value comes back as 0.
constexpr int kMemoryError = 21;

// Keeps the nesting depth of evaluations for one call.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  // A copy would lower the shared depth a second time when destroyed.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

Evaluator::Evaluator(Program& program, Values& values, EvalStatus& status, References& references)
    : program_(program), values_(values), status_(status), references_(references) {}

uint16_t Evaluator::EvaluateExpression(uint16_t& cursor) {
  // Nested evaluations share this field, so each one starts again from 22 instead of inheriting a
  // code left by an earlier step.
  status_.pending_error = 22;
  // Tested before the guard counts this call: 64 nested evaluations run, the 65th is refused, and
  // its cursor stays where it was.
  if (depth_ >= kMaxDepth) {
    Report(status_.pending_error);
    return 0;
  }
  DepthGuard guard(depth_);
  OperandStack stack(values_);
  // When the program ends inside (a fatal report, the host's stop) the blocks stay: the near
  // heap goes with the program.
  const uint16_t result = EvaluateOn(stack, cursor);
  // EvaluateOn has already taken the result off with TakeTop, so closing comes last on success and
  // failure alike.
  stack.Close();
  return result;
}

uint16_t Evaluator::EvaluateOn(OperandStack& stack, uint16_t& cursor) {
  if (!stack.Open()) {
    Report(kMemoryError);
    return 0;
  }
  const SegmentBytes ds(values_.ds());
  // Parsing moves a copy. The caller's cursor changes only after Parse succeeds, so a failed word
  // leaves it at its start.
  uint16_t p = cursor;
  while (ds.Read8(p) == ' ' || ds.Read8(p) == '\t') ++p;
  const Outcome outcome = Parse(stack, p);
  if (outcome != Outcome::kDone) {
    // kFailedReported stays silent here because a nested evaluation has already reported the
    // error.
    if (outcome == Outcome::kFailed) Report(status_.pending_error);
    return 0;
  }
  cursor = p;
  if (stack.size() == 0 || values_.Get(stack.Top()) == 0) {
    // A reference to a variable without a value: the word is the empty text.
    const uint16_t empty = values_.MakeText("");
    if (empty == 0) {
      Report(kMemoryError);
      return 0;
    }
    if (stack.size() == 0) {
      if (!stack.Push(empty)) values_.Free(empty);
    } else {
      values_.Set(stack.Top(), empty);
    }
  }
  values_.Trim(stack.Top());
  return stack.TakeTop();
}

// The count lets CallFunction notice that a function body has already caused a report.
void Evaluator::Report(int code) {
  ++reports_;
  program_.ReportScriptError(code);
}

// Alternates between two states: expect_operand true reads a prefix operator or an operand, false
// reads a binary operator, a call, an index end or the end of the word. On kDone the result is on
// the operand stack and p is on the character that ended the word, which is not consumed.
Evaluator::Outcome Evaluator::Parse(OperandStack& stack, uint16_t& p) {
  const SegmentBytes ds(values_.ds());
  bool expect_operand = true;
  bool after_at = false;
  for (;;) {
    const uint8_t raw = ds.Read8(p);
    // Separators are treated as ")" below, so this remembers whether the byte really was one. Only
    // a real one may close a group and be consumed.
    const bool real_paren = raw == ')';
    const uint8_t c = IsEndOfWord(raw) ? uint8_t{')'} : LowerAscii(raw);
    bool closing = false;
    if (expect_operand) {
      switch (c) {
        case '@':
          ++p;
          if (!stack.PushOperator(kOpReference)) return Outcome::kFailed;
          if (ds.Read8(p) == '-') {
            // @-1 is the next data item minus 1: the "-" is read as an operator.
            if (!stack.Push(0)) return Outcome::kFailed;
            expect_operand = false;
          } else {
            // Stays set until an operand arrives, so that a missing operand can stand for the next
            // data item instead of being an error.
            after_at = true;
          }
          continue;
        case '!':
        case '(':
        case '-':
          ++p;
          // Prefix operators go on the stack without a rank check, because the operator below
          // still lacks its right operand. In 2*-3 the negation waits above the multiplication and
          // is applied first, giving -6.
          if (!stack.PushOperator(c == '!' ? kOpNot : c == '(' ? kOpGroup : kOpNegate)) {
            return Outcome::kFailed;
          }
          continue;
        case ')':
          if (after_at) {
            // A bare "@": the reference reads the next data item.
            if (!stack.Push(0)) return Outcome::kFailed;
            after_at = false;
            // Goes straight to the closing step, which applies the waiting reference to the 0 just
            // pushed.
            closing = true;
            break;
          }
          // A word that is just "-" is that text, not a negation. Two of them have two operators
          // waiting and fail.
          if (stack.operator_count() == 1 && stack.TopOperator() == kOpNegate &&
              stack.size() == 0) {
            stack.PopOperator();
            return PushNew(stack, values_.MakeText("-")) ? Outcome::kDone : Outcome::kFailed;
          }
          // An empty word before a separator is the empty text, so a call may leave out an
          // argument before a comma. Before a real ")" it is an error, which makes empty
          // parentheses after a function name fail.
          if (stack.operator_count() == 0 && stack.size() == 0 && !real_paren) {
            return PushNew(stack, values_.MakeText("")) ? Outcome::kDone : Outcome::kFailed;
          }
          return Outcome::kFailed;
        default: {
          std::optional<std::string> token = ScanToken(values_.ds(), p);
          // Without a token only a pending "@" can go on; its 0 is pushed and the character is
          // then read as an operator.
          if (!token && !after_at) return Outcome::kFailed;
          if (token) {
            if (!PushNew(stack, values_.MakeText(*token))) return Outcome::kFailed;
          } else if (!stack.Push(0)) {
            return Outcome::kFailed;
          }
          after_at = false;
          expect_operand = false;
          continue;
        }
      }
    }
    if (!closing) {
      uint16_t code = 0;
      const uint8_t next = ds.Read8(static_cast<uint16_t>(p + 1));
      switch (c) {
        // A "(" right after an operand makes that operand a function name. The result takes its
        // place, so an operator is still expected next.
        case '(': {
          const Outcome call = CallFunction(stack, p);
          if (call != Outcome::kDone) return call;
          continue;
        }
        case ')':
          closing = true;
          break;
        case ']': {
          // Index closing: apply down to the "[", which stays for the member operator.
          while (stack.operator_count() > 0 && stack.TopOperator() != kOpIndex) {
            if (!Apply(stack, stack.PopOperator())) return Outcome::kFailed;
          }
          // No "[" was opened in this word, so the "]" ends it and is left for the caller.
          if (stack.operator_count() == 0) return Outcome::kDone;
          ++p;
          continue;
        }
        case '!':
          if (next != '=') return Outcome::kFailed;
          p = static_cast<uint16_t>(p + 2);
          code = kOpNotEqual;
          break;
        case '$':
          ++p, code = kOpConcat;
          break;
        case '%':
          ++p, code = kOpRemainder;
          break;
        case '&':
          code = next == '&' ? kOpLogicalAnd : kOpBitAnd;
          p = static_cast<uint16_t>(p + (next == '&' ? 2 : 1));
          break;
        case '*':
          ++p, code = kOpMultiply;
          break;
        case '+':
          ++p, code = kOpAdd;
          break;
        case '-':
          code = next == '>' ? kOpMember : kOpSubtract;
          p = static_cast<uint16_t>(p + (next == '>' ? 2 : 1));
          break;
        case '/':
          ++p, code = kOpDivide;
          break;
        case '<':
          code = next == '='   ? kOpLessEqual
                 : next == '>' ? kOpNotEqual
                 : next == '<' ? kOpShiftLeft
                               : kOpLess;
          p = static_cast<uint16_t>(p + (code == kOpLess ? 1 : 2));
          break;
        case '=':
          // A single "=" is no operator here; comparison needs "==".
          if (next != '=') return Outcome::kFailed;
          p = static_cast<uint16_t>(p + 2);
          code = kOpEqual;
          break;
        case '>':
          code = next == '=' ? kOpGreaterEqual : next == '>' ? kOpShiftRight : kOpGreater;
          p = static_cast<uint16_t>(p + (code == kOpGreater ? 1 : 2));
          break;
        case '[':
          ++p, code = kOpIndex;
          break;
        case '^':
          ++p, code = kOpBitXor;
          break;
        case '|':
          code = next == '|' ? kOpLogicalOr : kOpBitOr;
          p = static_cast<uint16_t>(p + (next == '|' ? 2 : 1));
          break;
        default:
          // Two operands side by side are concatenated; the character is read again as the
          // start of the next operand.
          code = kOpConcat;
          break;
      }
      if (!closing) {
        if (!PushOperator(stack, code)) return Outcome::kFailed;
        expect_operand = true;
        continue;
      }
    }
    // Closing step: apply down to the innermost "(". A real ")" closes it and the word goes
    // on; anything else ends the word (an unclosed "(" is tolerated, and a ")" without one is
    // left for the caller).
    while (stack.operator_count() > 0 && stack.TopOperator() != kOpGroup) {
      if (!Apply(stack, stack.PopOperator())) return Outcome::kFailed;
    }
    if (stack.operator_count() > 0 && real_paren) {
      ++p;
      stack.PopOperator();
      // Needed for a bare "@" inside parentheses, which gets here with expect_operand still true.
      // The closed group now counts as one operand.
      expect_operand = false;
      continue;
    }
    return Outcome::kDone;
  }
}

// Pushes the operator first, then settles those below it. The new operator's right operand is not
// read yet, so the operands on top belong to the lower one. A larger rank binds more loosely.
// 10-3-2 keeps both subtractions waiting until the closing step, which does 3-2 first and gives 9.
bool Evaluator::PushOperator(OperandStack& stack, uint16_t code) {
  if (!stack.PushOperator(code)) return false;
  // Apply the operator below while the new one binds more loosely; equal ranks wait, so a
  // chain of equal-rank operators groups from the right.
  while (stack.operator_count() >= 2) {
    const int below = stack.operator_count() - 2;
    const uint16_t lower = stack.OperatorAt(below);
    if (!(OperatorRank(code) > OperatorRank(lower))) break;
    stack.RemoveOperator(below);
    if (!Apply(stack, lower)) return false;
  }
  return true;
}

// Replaces the function name on top of the stack with the call's result. Each argument is a full
// evaluation on a stack of its own that moves p to the character after the argument.
Evaluator::Outcome Evaluator::CallFunction(OperandStack& stack, uint16_t& p) {
  const uint16_t name = values_.Get(stack.Top());
  const uint16_t index =
      values_.IsText(name) ? FindKeyword(values_.TextView(name), kFunctionNames) : 0;
  if (index == 0) return Outcome::kFailed;
  stack.Pop();
  ++p;  // the "("
  const FunctionForm form = FormOfFunction(index);
  const SegmentBytes ds(values_.ds());
  // Taken after the name is popped: operands left of the call lie below this position, the
  // arguments start at it, and the result ends up in it.
  const int first = stack.size();
  int count = 0;
  for (;;) {
    const uint16_t arg = EvaluateExpression(p);
    if (arg == 0) return Outcome::kFailedReported;
    ++count;
    // While skipping, arguments are still parsed, so the cursor advances and their number is
    // checked, but no function body runs and the call yields 1.
    if (status_.skip) {
      values_.Free(arg);
    } else if (!stack.Push(arg)) {
      values_.Free(arg);
      return Outcome::kFailed;
    }
    const uint8_t c = ds.Read8(p);
    // A comma after the last allowed argument fails the call. So does a blank here, while blanks
    // after the comma are skipped by the next evaluation.
    if (c == ',' && count < form.max_args) {
      ++p;
      continue;
    }
    if (c == ')' && count >= form.min_args) {
      ++p;
      break;
    }
    return Outcome::kFailed;
  }
  // The arguments' evaluations used the same field, so it is set again before the body runs.
  status_.pending_error = 22;
  if (status_.skip) return PushNew(stack, values_.MakeLong(1)) ? Outcome::kDone : Outcome::kFailed;
  if (functions_ == nullptr) return Outcome::kFailed;
  // For instr with three arguments this is codes[3 - 2], which is kFnInstr3.
  const uint16_t code = form.codes[count - form.min_args];
  // Four is the largest max_args in FormOfFunction; a longer form needs more room here.
  uint16_t slots[4];
  for (int i = 0; i < count; ++i) slots[i] = stack.SlotAt(first + i);
  // A body may evaluate text through this same evaluator. If the count rose meanwhile, the failure
  // is already reported and must not be reported again.
  const int reports_before = reports_;
  const bool ok = functions_->ApplyFunction(code, std::span<const uint16_t>(slots, count));
  while (stack.size() > first + 1) stack.Pop();
  if (!ok) return reports_ != reports_before ? Outcome::kFailedReported : Outcome::kFailed;
  return Outcome::kDone;
}

// Takes ownership of the value: it ends up on the stack or is freed. A value of 0 means it could
// not be made.
bool Evaluator::PushNew(OperandStack& stack, uint16_t value) {
  if (value == 0) {
    status_.pending_error = kMemoryError;
    return false;
  }
  if (!stack.Push(value)) {
    values_.Free(value);
    return false;
  }
  return true;
}

}  // namespace kesto
