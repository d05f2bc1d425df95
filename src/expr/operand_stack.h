// The evaluator's two working stacks for one evaluation: 40 value slots and 40 operator codes,
// both near blocks, so that evaluations nest (function arguments, eval) and what they hold
// counts against near memory like any other value.
#pragma once

#include <cstdint>

namespace kesto {

class Values;

class OperandStack {
 public:
  static constexpr int kCapacity = 40;

  explicit OperandStack(Values& values) : values_(values) {}
  OperandStack(const OperandStack&) = delete;
  OperandStack& operator=(const OperandStack&) = delete;
  // Leaves the blocks alone: freeing can meet a fatal condition, whose report ends the program
  // and must not start inside a destructor. Close frees them.
  ~OperandStack() = default;
  // Frees every value still on the stacks, then both blocks.
  void Close();

  // Allocates both blocks; false when the near heap has no room.
  bool Open();

  int size() const { return operands_; }
  // Near address of operand slot i (0 = the bottom) and of the k-th slot from the top.
  uint16_t SlotAt(int i) const { return static_cast<uint16_t>(operand_block_ + 2 * i); }
  uint16_t Top(int k = 0) const { return SlotAt(operands_ - 1 - k); }
  // False when the stack is full (the value then stays with the caller).
  bool Push(uint16_t value);
  // Frees the top value and removes its slot.
  void Pop();
  // Removes the top slot and gives its value to the caller.
  uint16_t TakeTop();

  int operator_count() const { return operators_; }
  uint16_t OperatorAt(int i) const;
  uint16_t TopOperator() const { return OperatorAt(operators_ - 1); }
  bool PushOperator(uint16_t code);
  uint16_t PopOperator();
  // Removes the operator at index i, moving the ones above it down.
  void RemoveOperator(int i);

 private:
  Values& values_;
  uint16_t operand_block_ = 0;
  uint16_t operator_block_ = 0;
  int operands_ = 0;
  int operators_ = 0;
};

}  // namespace kesto
