// The CPU core: trap stubs both ways, software interrupts through the vector table, hooked
// vectors that chain on, failures and budgets.
#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint16_t kCodeSeg = 0x2000;

void Load(Machine& m, std::vector<uint8_t> code, uint16_t seg = kCodeSeg, uint16_t off = 0) {
  m.memory().WriteBlock(FarPtr{seg, off}.Linear(), code);
}

TEST(Cpu, FarCallRunsCodeAndReturnsRegisters) {
  Machine m;
  Load(m, {0xB8, 0x34, 0x12,  // mov ax,1234h
           0x89, 0xE5,        // mov bp,sp
           0x8B, 0x5E, 0x04,  // mov bx,[bp+4]  first argument
           0xCB});            // retf
  Regs r;
  uint16_t args[] = {0xBEEF};
  RunResult result = m.CallFar(FarPtr{kCodeSeg, 0}, args, r);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(r.ax(), 0x1234);
  EXPECT_EQ(r.bx(), 0xBEEF);
}

TEST(Cpu, EmulatedCodeCallsNativeTrapAndContinues) {
  Machine m;
  int calls = 0;
  FarPtr trap = m.AddTrap("double ax", TrapReturn::kFar, [&](Regs& r) {
    ++calls;
    r.set_ax(static_cast<uint16_t>(r.ax() * 2));
  });
  Load(m, {0xB8, 0x05, 0x00,                                 // mov ax,5
           0x9A, uint8_t(trap.off), uint8_t(trap.off >> 8),  // call far trap
           uint8_t(trap.seg), uint8_t(trap.seg >> 8),
           0x40,    // inc ax
           0xCB});  // retf
  Regs r;
  ASSERT_TRUE(m.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.ax(), 11);
}

TEST(Cpu, SoftwareInterruptVectorsThroughTableAndHookChains) {
  Machine m;
  FarPtr service = m.AddTrap("int 60h", TrapReturn::kInterrupt, [](Regs& r) {
    r.set_bx(static_cast<uint16_t>(r.bx() + 1));
    r.set_carry(true);
  });
  m.SetVector(0x60, service);
  // Native Int on a native stub calls it directly.
  Regs direct;
  ASSERT_TRUE(m.Int(0x60, direct).ok());
  EXPECT_EQ(direct.bx(), 1);
  EXPECT_TRUE(direct.carry());

  // A hook in emulated code adds 10h to BX, then chains to the old vector with a far jump.
  Load(m,
       {0x83, 0xC3, 0x10,  // add bx,10h
        0xEA, uint8_t(service.off), uint8_t(service.off >> 8), uint8_t(service.seg),
        uint8_t(service.seg >> 8)},
       kCodeSeg, 0x100);
  m.SetVector(0x60, FarPtr{kCodeSeg, 0x100});
  Regs hooked;
  ASSERT_TRUE(m.Int(0x60, hooked).ok());
  EXPECT_EQ(hooked.bx(), 0x11);
  EXPECT_TRUE(hooked.carry());

  // Emulated code issuing INT 60h goes through the hook as well.
  Load(m, {0xCD, 0x60, 0x43, 0xCB});  // int 60h; inc bx; retf
  Regs from_code;
  ASSERT_TRUE(m.CallFar(FarPtr{kCodeSeg, 0}, {}, from_code).ok());
  EXPECT_EQ(from_code.bx(), 0x12);
}

TEST(Cpu, InvalidInstructionIsReportedWithAddress) {
  Machine m;
  Load(m, {0x90, 0x0F, 0xFF});  // nop; invalid two-byte opcode
  Regs r;
  RunResult result = m.CallFar(FarPtr{kCodeSeg, 0}, {}, r);
  EXPECT_EQ(result.status, RunStatus::kInvalidInstruction);
  EXPECT_NE(result.message.find("2000:"), std::string::npos) << result.message;
}

TEST(Cpu, RunawayCodeStopsAtBudget) {
  Machine m;
  Load(m, {0xEB, 0xFE});  // jmp $
  Regs r;
  RunResult result = m.CallFar(FarPtr{kCodeSeg, 0}, {}, r, 100000);
  EXPECT_EQ(result.status, RunStatus::kBudgetExhausted);
  EXPECT_NE(result.message.find("2000:0000"), std::string::npos) << result.message;
}

TEST(Cpu, CodeRewrittenByNativeSideRunsAnew) {
  Machine m;
  Load(m, {0xB8, 0x01, 0x00, 0xCB});
  Regs r;
  ASSERT_TRUE(m.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
  EXPECT_EQ(r.ax(), 1);
  Load(m, {0xB8, 0x02, 0x00, 0xCB});
  ASSERT_TRUE(m.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
  EXPECT_EQ(r.ax(), 2);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// Slices end every few thousand instructions; code must resume at the right offset whatever
// its segment.
TEST(Cpu, LongLoopsResumeCorrectlyAcrossSlicesInAnySegment) {
  for (uint16_t seg : {uint16_t{0x0138}, uint16_t{0x1F00}, uint16_t{0x2000}}) {
    Machine m;
    Load(m,
         {0xB8, 0x00, 0x30,  // mov ax,3000h
          0x8E, 0xC0,        // mov es,ax
          0x31, 0xFF,        // xor di,di
          0xB9, 0x30, 0x75,  // mov cx,30000
          0x88, 0xC8,        // l: mov al,cl
          0xAA,              // stosb
          0xE2, 0xFB,        // loop l
          0x89, 0xF8,        // mov ax,di
          0xCB},             // retf
         seg);
    Regs r;
    RunResult result = m.CallFar(FarPtr{seg, 0}, {}, r);
    ASSERT_TRUE(result.ok()) << std::hex << seg << ": " << result.message;
    EXPECT_EQ(r.ax(), 30000) << std::hex << seg;
    EXPECT_EQ(m.memory().Read8(FarPtr{0x3000, 29999}), 1);
  }
}

// Software interrupts and trap stubs inside a long loop, in a segment that is not a multiple
// of 1000h: each returns to the instruction after the INT.
TEST(Cpu, InterruptsAndTrapsInLongLoopsReturnToTheRightPlace) {
  Machine m;
  int calls = 0;
  m.SetVector(0x60, m.AddTrap("count", TrapReturn::kInterrupt, [&](Regs&) { ++calls; }));
  const uint16_t seg = 0x0137;
  Load(m,
       {0xB9, 0x10, 0x27,  // mov cx,10000
        0x31, 0xDB,        // xor bx,bx
        0xCD, 0x60,        // l: int 60h
        0x43,              // inc bx
        0xE2, 0xFB,        // loop l
        0x89, 0xD8,        // mov ax,bx
        0xCB},             // retf
       seg);
  Regs r;
  RunResult result = m.CallFar(FarPtr{seg, 0}, {}, r);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(r.ax(), 10000);
  EXPECT_EQ(calls, 10000);
}

// Code that rewrites an instruction of its own block is translated anew on every pass; the
// CPU drops its translations before they fill the emulator's code buffer (where Unicorn 2.0
// crashes), while code that does not change itself keeps them.
TEST(Cpu, SelfModifyingLoopsKeepTheTranslationsBounded) {
  // At 2000:0FF8, a block crossing into the next page writes the inc behind it, then the loop
  // runs back over zero bytes (add [bx+si],al with AL 0) to the start.
  const std::vector<uint8_t> self_modifying = {
      0x26, 0xC6, 0x06, 0x02, 0x10, 0x90,  // mov byte [es:1002h],90h
      0x26, 0xFF, 0x06, 0x00, 0x10,        // inc word [es:1000h]  (becomes [es:9000h])
      0xEB, 0xC9};                         // jmp short 0FCEh
  const std::vector<uint8_t> plain = {0x26, 0xFF, 0x06, 0x00, 0x90,  // inc word [es:9000h]
                                      0xEB, 0xF9};                   // jmp short 0FF8h
  struct Case {
    const char* what;
    const std::vector<uint8_t>& code;
    uint64_t cache_bytes;
    bool flushes;
  } cases[] = {
      {"self-modifying, small cache", self_modifying, 1 << 20, true},
      {"plain loop, small cache", plain, 1 << 20, false},
      {"self-modifying, default cache", self_modifying, MachineOptions{}.translation_cache_bytes,
       false},
  };
  for (const Case& c : cases) {
    MachineOptions options;
    options.translation_cache_bytes = c.cache_bytes;
    Machine m(options);
    Load(m, c.code, kCodeSeg, 0x0FF8);
    Regs r;
    r.es = kCodeSeg;
    r.ds = 0x3000;  // the zero bytes' writes go elsewhere
    RunResult result = m.CallFar(FarPtr{kCodeSeg, 0x0FF8}, {}, r, 40'000);
    EXPECT_EQ(result.status, RunStatus::kBudgetExhausted) << c.what << ": " << result.message;
    EXPECT_GT(m.memory().Read16(FarPtr{kCodeSeg, 0x9000}), 100) << c.what;  // it looped
    EXPECT_EQ(m.cpu().translation_flushes() > 0, c.flushes) << c.what;
  }
}

}  // namespace
}  // namespace pc
