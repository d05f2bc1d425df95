// The flag tests as real-mode machine code: bit 15 of FLAGS sticks on 8086-class parts (which
// do not mask shift counts either, so FFFFh << 33 is 0 there), bits 12-14 cannot be set on an
// 80286, and the alignment-check bit of EFLAGS can be toggled from the 80486 on.
#include "startup/cpu_class.h"

#include <array>

#include "pc/machine.h"

namespace kesto {
namespace {

// Returns AX = 0 (8086), 1 (80186), 2 (80286), 3 (80386) or 4 (80486); flags are preserved.
//   pushf / xor ax,ax / push ax / popf / pushf / pop ax / test ax,8000h / jz not86
//   mov ax,0FFFFh / mov cl,33 / shl ax,cl / test ax,ax / mov ax,0 / jz done / mov ax,1 / jmp done
//   not86: mov ax,7000h / push ax / popf / pushf / pop ax / test ax,7000h / mov ax,2 / jz done
//   pushfd / pop eax / mov ecx,eax / xor eax,40000h / push eax / popfd / pushfd / pop eax
//   push ecx / popfd / xor eax,ecx / test eax,40000h / mov ax,3 / jz done / mov ax,4
//   done: popf / retf
constexpr std::array<uint8_t, 90> kCpuTest = {
    0x9c, 0x31, 0xc0, 0x50, 0x9d, 0x9c, 0x58, 0xa9, 0x00, 0x80, 0x74, 0x13, 0xb8, 0xff, 0xff,
    0xb1, 0x21, 0xd3, 0xe0, 0x85, 0xc0, 0xb8, 0x00, 0x00, 0x74, 0x3e, 0xb8, 0x01, 0x00, 0xeb,
    0x39, 0xb8, 0x00, 0x70, 0x50, 0x9d, 0x9c, 0x58, 0xa9, 0x00, 0x70, 0xb8, 0x02, 0x00, 0x74,
    0x2a, 0x66, 0x9c, 0x66, 0x58, 0x66, 0x89, 0xc1, 0x66, 0x35, 0x00, 0x00, 0x04, 0x00, 0x66,
    0x50, 0x66, 0x9d, 0x66, 0x9c, 0x66, 0x58, 0x66, 0x51, 0x66, 0x9d, 0x66, 0x31, 0xc8, 0x66,
    0xa9, 0x00, 0x00, 0x04, 0x00, 0xb8, 0x03, 0x00, 0x74, 0x03, 0xb8, 0x04, 0x00, 0x9d, 0xcb};
static_assert(kCpuTest.size() <= kCpuTestBytes);

}  // namespace

CpuClass DetectCpuClass(pc::Machine& machine, pc::FarPtr code_at, pc::FarPtr stack_top) {
  machine.memory().WriteBlock(code_at.Linear(), kCpuTest);
  pc::Regs regs;
  regs.ss = stack_top.seg;
  regs.set_sp(stack_top.off);
  CpuClass cpu;
  if (!machine.CallFar(code_at, {}, regs).ok()) {
    cpu.i8086 = true;  // a CPU that cannot even run the test gets the plainest paths
    return cpu;
  }
  switch (regs.ax()) {
    case 0:
      cpu.i8086 = true;
      break;
    case 1:
      cpu.i80186 = true;
      break;
    case 2:
      cpu.i80286 = true;
      break;
    case 4:
      cpu.i80486 = true;
      [[fallthrough]];
    default:
      cpu.i80386 = true;
      break;
  }
  return cpu;
}

}  // namespace kesto
