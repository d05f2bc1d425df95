// Applying one operator to the top of the operand stack: arithmetic and comparisons in 32-bit
// two's complement, text comparison, concatenation, the index marker, and the hooks for "@"
// and "->".
#include <cstdint>
#include <string>

#include "expr/evaluator.h"
#include "expr/operand_stack.h"
#include "expr/operators.h"
#include "expr/references.h"
#include "expr/values.h"
#include "memory/data_segment.h"

namespace kesto {
namespace {

// Sums are done unsigned because signed overflow is undefined in C++. 2147483647 + 1 comes back as
// -2147483648.
int32_t Wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}

int32_t Arithmetic(uint16_t code, int32_t l, int32_t r) {
  const uint32_t ul = static_cast<uint32_t>(l);
  const uint32_t ur = static_cast<uint32_t>(r);
  // Only the low byte of the right operand counts: 256 shifts by 0, and -1 shifts by 255.
  const unsigned shift = ur & 0xFF;
  switch (code) {
    case kOpAdd:
      return Wrap(ul + ur);
    case kOpSubtract:
      return Wrap(ul - ur);
    case kOpMultiply:
      return Wrap(ul * ur);
    case kOpDivide:
      // Division by zero yields 0 and raises no error; the remainder does the same.
      if (r == 0) return 0;
      if (r == -1) return Wrap(0u - ul);  // INT32_MIN / -1 wraps
      // Truncates toward zero: -7 / 2 is -3, and the matching remainder is -1.
      return l / r;
    case kOpRemainder:
      // The remainder by -1 is 0 anyway, and computing it for INT32_MIN would overflow.
      if (r == 0 || r == -1) return 0;
      return l % r;
    case kOpBitAnd:
      return Wrap(ul & ur);
    case kOpBitOr:
      return Wrap(ul | ur);
    case kOpBitXor:
      return Wrap(ul ^ ur);
    case kOpLogicalAnd:
      return (l != 0 && r != 0) ? 1 : 0;
    case kOpLogicalOr:
      return (l != 0 || r != 0) ? 1 : 0;
    case kOpShiftRight:
      // C++ leaves shifts of 32 or more undefined, so the result is spelled out: all sign bits.
      if (shift >= 32) return l < 0 ? -1 : 0;
      return l >> shift;
    case kOpShiftLeft:
      if (shift >= 32) return 0;
      return Wrap(ul << shift);
    case kOpGreater:
      return l > r ? 1 : 0;
    case kOpGreaterEqual:
      return l >= r ? 1 : 0;
    case kOpLess:
      return l < r ? 1 : 0;
    case kOpLessEqual:
      return l <= r ? 1 : 0;
    case kOpEqual:
      return l == r ? 1 : 0;
    case kOpNotEqual:
      return l != r ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

bool Evaluator::ReplaceWithLong(uint16_t slot, int32_t n) {
  // A Long the slot owns already takes the new number in place.
  const uint16_t held = values_.Get(slot);
  // An empty slot, a borrowed value or another kind goes through Replace instead.
  if (held != 0 && held != kNearBorrowed && values_.Kind(held) == kValueLong) {
    values_.ds().Write32(held, static_cast<uint32_t>(n));
    return true;
  }
  return Replace(slot, values_.MakeLong(n));
}

// The new value is made before the old one is released, so it may be built from the old one. When
// it is 0 the slot keeps what it had.
bool Evaluator::Replace(uint16_t slot, uint16_t value) {
  if (value == 0) {
    status_.pending_error = 21;
    return false;
  }
  values_.Release(slot);
  values_.Set(slot, value);
  return true;
}

// Top() is the right operand and Top(1) the left. Binary operators leave their result in the left
// one's slot and drop the right. Too few operands make the word fail.
bool Evaluator::Apply(OperandStack& stack, uint16_t code) {
  switch (code) {
    case kOpGroup:
      return true;  // never applied
    case kOpNegate:
    case kOpNot: {
      if (stack.size() < 1) return false;
      const int32_t n = values_.ValueToNumber(values_.Get(stack.Top()));
      if (code == kOpNegate)
        return ReplaceWithLong(stack.Top(), Wrap(0u - static_cast<uint32_t>(n)));
      // Yields a Short, where the comparisons yield a Long.
      return Replace(stack.Top(), values_.MakeShort(n == 0 ? 1 : 0));
    }
    case kOpReference:
      if (stack.size() < 1) return false;
      return references_.ResolveReference(stack.Top());
    case kOpMember:
      if (stack.size() < 2) return false;
      return references_.MemberOperator(stack);
    case kOpIndex: {
      // name[3] leaves the name and the text "[3" for the member operator.
      if (stack.size() < 1) return false;
      // Passing 0 to Replace only sets the pending memory error and returns false.
      if (!values_.ValueToText(stack.Top())) return Replace(stack.Top(), 0);
      const std::string marked = "[" + values_.TextOf(values_.Get(stack.Top()));
      return Replace(stack.Top(), values_.MakeText(marked));
    }
    case kOpConcat:
      if (stack.size() < 2) return false;
      // The joined text is left in the left operand's slot; the right operand is popped on failure
      // too.
      if (!values_.Concatenate(stack.Top(1), stack.Top())) {
        stack.Pop();
        status_.pending_error = 21;
        return false;
      }
      stack.Pop();
      return true;
    case kOpEqual:
    case kOpNotEqual:
      if (stack.size() < 2) return false;
      return ApplyCompare(stack, code);
    default:
      if (!IsOperatorCode(code) || stack.size() < 2) return false;
      return ApplyBinary(stack, code);
  }
}

// Both numbers are read before the pop removes the right operand. For 10-3, r is 3 and l is 10,
// and 7 goes into the remaining slot.
bool Evaluator::ApplyBinary(OperandStack& stack, uint16_t code) {
  const int32_t r = values_.ValueToNumber(values_.Get(stack.Top()));
  const int32_t l = values_.ValueToNumber(values_.Get(stack.Top(1)));
  stack.Pop();
  return ReplaceWithLong(stack.Top(), Arithmetic(code, l, r));
}

bool Evaluator::ApplyCompare(OperandStack& stack, uint16_t code) {
  const uint16_t right = values_.Get(stack.Top());
  const uint16_t left = values_.Get(stack.Top(1));
  int32_t result;
  // Only two texts compare as texts, so the texts 7 and 07 differ; if either side is no text, both
  // are compared as numbers.
  if (values_.IsText(left) && values_.IsText(right)) {
    // Two texts compare byte by byte; "!=" tells which way they differ: 1 when the right
    // one sorts after the left one, -1 when before.
    const int order = values_.TextView(right).compare(values_.TextView(left));
    if (code == kOpEqual) {
      result = order == 0 ? 1 : 0;
    } else {
      // "ab" != "abc" gives 1, since a prefix sorts first; swapped, it gives -1. Both count as
      // true.
      result = order == 0 ? 0 : order > 0 ? 1 : -1;
    }
  } else {
    result = Arithmetic(code, values_.ValueToNumber(left), values_.ValueToNumber(right));
  }
  stack.Pop();
  return ReplaceWithLong(stack.Top(), result);
}

}  // namespace kesto
