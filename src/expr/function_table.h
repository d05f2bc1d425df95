// The built-in function names, sorted for the binary search, and the argument forms each
// accepts. A call's final code is the name's position (1-41), or one of the codes 42-47 and
// 76-78 for the forms with more arguments.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kesto {

// Entry 0 is the unused slot the keyword search skips; entries 1-41 are sorted byte-wise.
inline constexpr std::array<std::string_view, 42> kFunctionNames = {
    "",      "abs",    "append", "asc",    "chdir",  "chr",  "close",  "create", "dec",
    "def",   "delete", "eval",   "getdir", "hex",    "in",   "instr",  "left",   "len",
    "lower", "mid",    "mkdir",  "open",   "pad",    "peek", "peekl",  "peekw",  "random",
    "read",  "rename", "right",  "rinstr", "rmdir",  "seek", "seekkl", "seg",    "size",
    "sqrt",  "string", "upper",  "width",  "widths", "write"};

enum FunctionCode : uint16_t {
  kFnAbs = 1,
  kFnAppend,
  kFnAsc,
  kFnChdir,
  kFnChr,
  kFnClose,
  kFnCreate,
  kFnDec,
  kFnDef,
  kFnDelete,
  kFnEval,
  kFnGetdir,
  kFnHex,
  kFnIn,
  kFnInstr,
  kFnLeft,
  kFnLen,
  kFnLower,
  kFnMid,
  kFnMkdir,
  kFnOpen,
  kFnPad,
  kFnPeek,
  kFnPeekl,
  kFnPeekw,
  kFnRandom,
  kFnRead,
  kFnRename,
  kFnRight,
  kFnRinstr,
  kFnRmdir,
  kFnSeek,
  kFnSeekkl,
  kFnSeg,
  kFnSize,
  kFnSqrt,
  kFnString,
  kFnUpper,
  kFnWidth,
  kFnWidths,
  kFnWrite,  // 41
  kFnRead3 = 42,
  kFnWrite3 = 43,
  kFnRead4 = 44,
  kFnWrite4 = 45,
  kFnInstr3 = 46,
  kFnRinstr3 = 47,
  kFnPeek2 = 76,
  kFnPeekl2 = 77,
  kFnPeekw2 = 78,
};

// The argument counts a function accepts and the code of each count.
struct FunctionForm {
  uint8_t min_args;
  uint8_t max_args;
  // codes[n - min_args] is the code of a call with n arguments
  std::array<uint16_t, 3> codes;
};

// Form of the function with name index `index` (1-41).
FunctionForm FormOfFunction(uint16_t index);

// True when the names are sorted byte-wise, as the binary search needs.
constexpr bool FunctionNamesSorted() {
  for (size_t i = 2; i < kFunctionNames.size(); ++i) {
    if (!(kFunctionNames[i - 1] < kFunctionNames[i])) return false;
  }
  return true;
}
static_assert(FunctionNamesSorted());
static_assert(kFunctionNames[kFnWrite] == "write" && kFunctionNames[kFnPeekw] == "peekw");

}  // namespace kesto
