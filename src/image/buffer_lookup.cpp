// Buffer names and the images they hold.
#include "image/buffer_lookup.h"

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "startup/program.h"

namespace kesto {

std::string BufferVariableName(std::string_view name, char class_letter) {
  bool digits = !name.empty() && name.size() <= 3;
  for (const char c : name) digits = digits && c >= '0' && c <= '9';
  std::string variable(name);
  for (char& c : variable) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return digits ? std::string(1, class_letter) + variable : variable;
}

uint16_t FindImageBuffer(Program& program, std::string_view name, char class_letter) {
  if (name.empty()) return 0;
  Values& values = program.expr().values();
  const uint16_t field =
      program.expr().variables().FindVariable(BufferVariableName(name, class_letter));
  if (field == 0) return 0;
  const uint16_t list = values.Get(field);
  if (list == 0 || list == kNearBorrowed || program.heap().Kind(list) != kKindImageList) return 0;
  return program.data().Read16(list);
}

}  // namespace kesto
