// Argument forms of the built-in functions.
#include "expr/function_table.h"

namespace kesto {

// CallFunction checks the argument count against this form before picking a code, so the zeros
// filling unused places are not reached.
FunctionForm FormOfFunction(uint16_t index) {
  switch (index) {
    case kFnDec:
    case kFnLeft:
    case kFnPad:
    case kFnRandom:
    case kFnRename:
    case kFnRight:
    case kFnString:
      return {2, 2, {index, 0, 0}};
    case kFnMid:
    case kFnSeek:
      return {3, 3, {index, 0, 0}};
    case kFnInstr:
      return {2, 3, {kFnInstr, kFnInstr3, 0}};
    case kFnRinstr:
      return {2, 3, {kFnRinstr, kFnRinstr3, 0}};
    case kFnPeek:
      return {1, 2, {kFnPeek, kFnPeek2, 0}};
    case kFnPeekl:
      return {1, 2, {kFnPeekl, kFnPeekl2, 0}};
    case kFnPeekw:
      return {1, 2, {kFnPeekw, kFnPeekw2, 0}};
    case kFnRead:
      // Three arguments select kFnRead3 and four select kFnRead4.
      return {2, 4, {kFnRead, kFnRead3, kFnRead4}};
    case kFnWrite:
      return {2, 4, {kFnWrite, kFnWrite3, kFnWrite4}};
    default:
      // Every name not listed above takes exactly one argument, and its table index is its code.
      return {1, 1, {index, 0, 0}};
  }
}

}  // namespace kesto
