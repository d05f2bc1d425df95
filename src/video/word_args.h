// Reading command words the drawing and page commands share: a word as a signed 16-bit number,
// and the relative marker (a text beginning with "r" or "R").
#pragma once

#include <cstdint>
#include <string>

#include "expr/expressions.h"
#include "expr/values.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {

inline int16_t WordNumber(Program& program, WordList& words, int slot) {
  return static_cast<int16_t>(program.expr().values().ValueToNumber(words[slot]));
}

inline bool IsRelativeMarker(Program& program, uint16_t value) {
  Values& values = program.expr().values();
  if (value == 0 || !values.IsText(value)) return false;
  const std::string text = values.TextOf(value);
  return !text.empty() && (text[0] == 'r' || text[0] == 'R');
}

}  // namespace kesto
