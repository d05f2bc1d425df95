// Operator codes and ranks. Built-in functions and operators share one code space so that one
// dispatcher applies both: 1-47 and 76-78 are functions, 48-75 operators.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

enum OperatorCode : uint16_t {
  kOpGroup = 48,      // "(" never applied
  kOpNegate = 49,     // unary "-"
  kOpReference = 50,  // "@"
  kOpNot = 51,        // "!"
  kOpMember = 52,     // "->"
  kOpConcat = 53,     // "$" or two operands side by side
  kOpIndex = 54,      // "[" ... "]"
  kOpEqual = 56,      // "=="
  kOpNotEqual = 57,   // "!=" or "<>"
  kOpAdd = 59,
  kOpSubtract = 60,
  kOpMultiply = 61,
  kOpDivide = 62,
  kOpRemainder = 63,
  kOpBitAnd = 64,
  kOpLogicalAnd = 65,
  kOpBitOr = 66,
  kOpLogicalOr = 67,
  kOpBitXor = 68,
  kOpShiftRight = 70,
  kOpShiftLeft = 71,
  kOpGreater = 72,
  kOpGreaterEqual = 73,
  kOpLess = 74,
  kOpLessEqual = 75,
};

constexpr bool IsOperatorCode(uint16_t code) {
  return code >= kOpGroup && code <= 75;
}

// Rank of each operator (lower binds tighter). Bitwise operators and shifts bind more loosely
// than the comparisons, and concatenation ranks with "<" and ">". Functions rank 0: they are
// applied as soon as their arguments are read and never wait on the stack.
constexpr int OperatorRank(uint16_t code) {
  switch (code) {
    case kOpGroup:
      return 12;
    case kOpMember:
      return 2;
    case kOpMultiply:
    case kOpDivide:
    case kOpRemainder:
      return 3;
    case kOpAdd:
    case kOpSubtract:
      return 4;
    case kOpConcat:
    case kOpGreater:
    case kOpGreaterEqual:
    case kOpLess:
    case kOpLessEqual:
      return 5;
    case kOpEqual:
    case kOpNotEqual:
      return 6;
    case kOpBitAnd:
    case kOpBitOr:
    case kOpBitXor:
    case kOpShiftRight:
    case kOpShiftLeft:
      return 7;
    case kOpLogicalAnd:
      return 8;
    case kOpLogicalOr:
      return 9;
    default:
      return 0;  // negate, reference, not, index
  }
}

}  // namespace kesto
