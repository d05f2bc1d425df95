// The evaluation service for programs the script started: a text of theirs evaluated as one
// word, its result handed back as a number or as a text.
#include <string>

#include "expr/evaluator.h"
#include "expr/values.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"

namespace kesto {
namespace {
constexpr uint16_t kBufferBytes = 256;
constexpr uint16_t kNoTypeCode = 0xFFFF;
}  // namespace

uint16_t Evaluator::EvaluationService(bool numeric, pc::FarPtr text, uint32_t result) {
  DataSegment& ds = values_.ds();
  pc::Memory& memory = ds.memory();
  const pc::FarPtr text_result = pc::FarPtr::FromPacked(result);
  const uint16_t number_result = static_cast<uint16_t>(result);
  auto store_nothing = [&] {
    if (numeric) {
      ds.Write32(number_result, 0);
    } else {
      memory.Write8(text_result.Linear(), 0);
    }
    return kNoTypeCode;
  };
  // The text is copied to a buffer of 256 bytes: a longer one is cut.
  const std::string expression = memory.ReadString(text.Linear(), kBufferBytes - 1);
  const uint16_t buffer = values_.Alloc(kKindBytes, kBufferBytes);
  if (buffer == 0) return store_nothing();
  ds.WriteString(buffer, expression, true);
  uint16_t cursor = buffer;
  const uint16_t value = EvaluateExpression(cursor);
  values_.Free(buffer);
  if (value == 0) return store_nothing();
  const uint16_t type = values_.Kind(value);
  if (numeric) {
    ds.Write32(number_result, static_cast<uint32_t>(values_.ValueToNumber(value)));
  } else {
    memory.WriteString(text_result.Linear(), values_.TextOf(value), true);
  }
  values_.Free(value);
  return type;
}

}  // namespace kesto
