// Effects made by the script's own machine code: an effect number of 65,536 or more is the far
// address of a routine the script loaded. It is called as a far procedure with one 16-bit
// argument, the near address (in the interpreter's data segment, which DS holds) of the
// effect context record, and reveals the rectangle itself through the primitives the record
// points to; the caller removes the argument. The record, in words: x1, y1, x2, y2, edge flag,
// offset x, offset y, then the far addresses of begin (n: 32 bits, low word first), step (),
// point (x, y), first pixel (x) and last pixel (x) (the result in AX), line (xa, ya, xb, yb),
// row (xa, y, xb), column (x, ya, yb), line copy (xa, ya, xb, yb), alternate row (xa, y, xb)
// and alternate column (x, ya, yb). The primitives take their arguments as C functions do,
// nearest the return address first, and leave them for the caller.
#pragma once

#include <array>
#include <cstdint>

#include "pc/far_ptr.h"

namespace pc {
struct Regs;
}

namespace kesto {

class Program;
class EffectContext;

class EffectRoutines {
 public:
  static constexpr int kPrimitives = 11;
  static constexpr uint16_t kRecordBytes = 14 + 4 * kPrimitives;

  explicit EffectRoutines(Program& program) : program_(program) {}

  // Whether `address` is code the script holds.
  bool IsRoutine(uint32_t address);
  // Calls the routine at `address` over the context. A routine that fails on the CPU ends the
  // program with a report, as machine code run as a command does.
  void Run(uint32_t address, EffectContext& context);

 private:
  void MakeEntries();
  int16_t Arg(const pc::Regs& regs, int index) const;

  Program& program_;
  std::array<pc::FarPtr, kPrimitives> entries_{};
  bool made_ = false;
  EffectContext* active_ = nullptr;
};

}  // namespace kesto
