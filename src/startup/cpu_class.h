// Processor class detection: the classic flag tests, run on the machine's own CPU.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace pc {
class Machine;
}

namespace kesto {

// At most one of the first three is set; the last two may both be.
struct CpuClass {
  bool i8086 = false;   // 8086 or 8088
  bool i80186 = false;  // 80186 or 80188
  bool i80286 = false;
  bool i80386 = false;  // 80386 or later: 32-bit paths may be used
  bool i80486 = false;  // 80486 or later
};

// Copies the test routine to `code_at` (at least kCpuTestBytes of free memory) and runs it
// with the stack at `stack_top`.
inline constexpr uint16_t kCpuTestBytes = 96;
CpuClass DetectCpuClass(pc::Machine& machine, pc::FarPtr code_at, pc::FarPtr stack_top);

}  // namespace kesto
