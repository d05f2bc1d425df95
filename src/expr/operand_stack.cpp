// The evaluator's stacks as two near blocks: value slots (kind 14) and operator codes (kind 4).
#include "expr/operand_stack.h"

#include "expr/segment_bytes.h"
#include "expr/values.h"
#include "memory/data_segment.h"

namespace kesto {
namespace {
constexpr uint16_t kOperandKind = 14;
constexpr uint16_t kOperatorKind = 4;
}  // namespace

// Pops before freeing, because Pop releases each value through its slot in the operand block.
// Operator codes are plain numbers and need no release.
void OperandStack::Close() {
  while (operands_ > 0) Pop();
  values_.Free(operator_block_);
  values_.Free(operand_block_);
  operator_block_ = operand_block_ = 0;
}

// When the second allocation fails, the first block stays allocated until Close frees it.
bool OperandStack::Open() {
  operand_block_ = values_.Alloc(kOperandKind, kCapacity);
  if (operand_block_ == 0) return false;
  operator_block_ = values_.Alloc(kOperatorKind, kCapacity);
  return operator_block_ != 0;
}

bool OperandStack::Push(uint16_t value) {
  if (operands_ >= kCapacity) return false;
  // The slot is taken before the count grows: with two values held, the new one goes to byte
  // offset 4.
  values_.Set(SlotAt(operands_++), value);
  return true;
}

void OperandStack::Pop() {
  if (operands_ == 0) return;
  values_.Release(Top());
  --operands_;
}

// An empty stack gives 0, but a slot may also hold 0 (the operand of a bare "@"), so size() tells
// the two apart.
uint16_t OperandStack::TakeTop() {
  if (operands_ == 0) return 0;
  const uint16_t value = values_.Take(Top());
  --operands_;
  return value;
}

uint16_t OperandStack::OperatorAt(int i) const {
  const SegmentBytes bytes(values_.ds());
  const uint16_t at = static_cast<uint16_t>(operator_block_ + 2 * i);
  // Low byte first: bytes 0x35, 0x00 give 53, kOpConcat.
  return static_cast<uint16_t>(bytes.Read8(at) | (bytes.Read8(static_cast<uint16_t>(at + 1)) << 8));
}

bool OperandStack::PushOperator(uint16_t code) {
  if (operators_ >= kCapacity) return false;
  values_.ds().Write16(static_cast<uint16_t>(operator_block_ + 2 * operators_++), code);
  return true;
}

uint16_t OperandStack::PopOperator() {
  if (operators_ == 0) return 0;
  return OperatorAt(--operators_);
}

// The index must be below the operator count. Removing index 0 from 48, 59, 61 leaves 59, 61.
void OperandStack::RemoveOperator(int i) {
  for (int k = i; k + 1 < operators_; ++k) {
    values_.ds().Write16(static_cast<uint16_t>(operator_block_ + 2 * k), OperatorAt(k + 1));
  }
  --operators_;
}

}  // namespace kesto
