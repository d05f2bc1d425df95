// Processes: .COM and .EXE programs built with nasm, loaded and run by the DOS kernel (first
// process and child through int 21h 4B00h), native programs with their PSP and environment,
// exit codes through 4Ch and 4Dh, and the clean-up after a program ends or fails.
#include <vector>

#include "dos_test_support.h"
#include "pc/dos/memory_arena.h"

namespace pc::dos::testing {
namespace {

// The tests put programs in a host folder that DOS sees as drive C:, run them through LoadAndRun,
// int 21h 4B00h or RunNativeProgram, then check exit codes, console text and host files. The
// constructor fills that folder, collects console output of every handle in one string, and frees
// the scratch block. Most tests take the largest free block before a run and compare it
// afterwards, so memory a program fails to give back shows up as a difference.
class DosExecTest : public DosTest {
 protected:
  DosExecTest() {
    machine.dos().SetConsoleSink([this](int, std::string_view text) { out.append(text); });
    for (const char* name : {"HELLO.COM", "TAIL.COM", "HELLO.EXE", "FILETEST.EXE", "PARENT.COM"})
      std::filesystem::copy_file(FixtureProgram(name), dir.path() / name);
    // The scratch block of the fixture goes back, so programs get all free memory.
    Call(0x49, 0, {.es = scratch});
  }
  // Asks 48h for FFFFh paragraphs, more than the 640 KB of DOS memory (A000h paragraphs) can hold,
  // so the call fails and BX returns the largest free block. Nothing is allocated, so it can be
  // called at any point. It measures one block, not the sum of the free ones.
  uint32_t LargestFree() { return Call(0x48, 0, {.bx = 0xFFFF}).bx(); }

  std::string out;
};

TEST_F(DosExecTest, ProgramsRunAsFirstProcess) {
  struct Case {
    const char* program;
    // The tail keeps its leading blank, as a DOS command tail does, and TAIL.COM must echo it
    // unchanged.
    const char* tail;
    const char* output;
    uint8_t code;
  } cases[] = {
      {"HELLO.COM", "", "Hello from COM\r\n", 3},
      {"c:\\hello.exe", "", "Hello from EXE\r\n", 5},
      {"TAIL.COM", " one two", " one two", 0},
      {"FILETEST.EXE", "", "filetest: writing C:\\FILETEST.TXT\r\n", 7},
  };
  // Taken once before the loop, so a leak in one program also fails the rows after it.
  uint32_t free_before = LargestFree();
  for (const Case& c : cases) {
    // The sink only appends, so text from the previous row has to go before the exact comparison.
    out.clear();
    ProgramOutcome o = machine.dos().LoadAndRun(c.program, c.tail);
    ASSERT_TRUE(o.ok()) << c.program << ": " << o.run.message << " error " << o.dos_error;
    EXPECT_EQ(out, c.output) << c.program;
    EXPECT_EQ(o.exit_code, c.code) << c.program;
    EXPECT_EQ(o.exit_type, 0) << c.program;
    // Everything the program held is free again and the root process is current.
    EXPECT_EQ(LargestFree(), free_before) << c.program;
    EXPECT_EQ(machine.dos().current_psp(), machine.dos().root_psp());
  }
  EXPECT_EQ(ReadHostFile(dir.path() / "filetest.txt"), "Kesto wrote this line.\r\n");
}

// The child's line between the two parent lines shows that 4B00h returns only after the child has
// ended. The 7 is FILETEST.EXE's own exit code, which the parent passes on as its own.
TEST_F(DosExecTest, ChildStartedThroughExecReturnsItsCodeThrough4Dh) {
  ProgramOutcome o = machine.dos().LoadAndRun("PARENT.COM", "");
  ASSERT_TRUE(o.ok()) << o.run.message;
  EXPECT_EQ(out,
            "parent: starting child\r\n"
            "filetest: writing C:\\FILETEST.TXT\r\n"
            "parent: child done\r\n");
  EXPECT_EQ(o.exit_code, 7);
  EXPECT_EQ(ReadHostFile(dir.path() / "filetest.txt"), "Kesto wrote this line.\r\n");
}

TEST_F(DosExecTest, NativeProgramGetsPspAndEnvironment) {
  // Has to come before the run, because the program's environment block is compared with these
  // strings in this order.
  machine.dos().SetMasterEnvironment({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "SWAPPATH=C:\\TMP"});
  uint32_t free_before = LargestFree();
  Memory& m = machine.memory();
  uint16_t seen_psp = 0;
  NativeProgram program{"c:\\kestort.exe", 0x1000, [&](uint16_t psp) {
                          seen_psp = psp;
                          Regs r;
                          r.set_ah(0x62);
                          machine.Int(0x21, r);
                          EXPECT_EQ(r.bx(), psp);
                          EXPECT_EQ(m.Read16(FarPtr{psp, 0}), 0x20CD);  // int 20h
                          // The word at PSP:2 is the segment just past the program's memory: 640
                          // KB times 64 paragraphs per KB gives A000h.
                          EXPECT_EQ(m.Read16(FarPtr{psp, 2}), 640u * 64);
                          EXPECT_EQ(m.Read16(FarPtr{psp, 0x16}), machine.dos().root_psp());
                          EXPECT_EQ(m.Read16(FarPtr{psp, 0x32}), 20);
                          // The handle table at PSP:18h has one byte per handle. The five standard
                          // handles are passed on as 0 to 4, and FFh marks the other fifteen as
                          // closed.
                          for (uint16_t h = 0; h < 20; ++h)
                            EXPECT_EQ(m.Read8(FarPtr{psp, uint16_t(0x18 + h)}), h < 5 ? h : 0xFF);
                          // The length byte counts the seven characters of " lib.kl" but not the
                          // carriage return that follows them.
                          EXPECT_EQ(m.Read8(FarPtr{psp, 0x80}), 7);
                          EXPECT_EQ(m.ReadString(FarPtr{psp, 0x81}.Linear(), 10), " lib.kl\r");
                          uint16_t env = m.Read16(FarPtr{psp, 0x2C});
                          std::string block(120, '\0');
                          m.ReadBlock(FarPtr{env, 0}.Linear(),
                                      std::span(reinterpret_cast<uint8_t*>(block.data()), 120));
                          // Each variable ends in a NUL and one more NUL ends the list. A word
                          // with the value 1 follows, then the program's full path in upper case,
                          // although it was given in lower case.
                          static constexpr char kEnvironment[] =
                              "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0SWAPPATH=C:\\TMP\0\0"
                              "\x01\0C:\\KESTORT.EXE";  // the array's own NUL ends the path
                          // The explicit length is needed because a string built from the pointer
                          // alone would stop at the first NUL. sizeof gives 66 bytes here, well
                          // within the 120 read.
                          std::string expected(kEnvironment, sizeof kEnvironment);
                          EXPECT_EQ(block.substr(0, expected.size()), expected);
                          // The memory control block sits one paragraph below the PSP and has its
                          // owner at offset 1. For a PSP of 1234h the word is read from linear
                          // address 12331h.
                          EXPECT_EQ(m.Read16(uint32_t{psp - 1u} << 4 | 1), psp);  // owns its block
                        }};
  EXPECT_EQ(machine.dos().RunNativeProgram(program, " lib.kl"), 0);
  // Without this check a program body that was never called would pass, since the expectations
  // above live inside it.
  EXPECT_NE(seen_psp, 0);
  EXPECT_EQ(LargestFree(), free_before);
  EXPECT_EQ(machine.dos().current_psp(), machine.dos().root_psp());
}

TEST_F(DosExecTest, NativeProgramEndsThrough4ChWithItsFilesClosed) {
  uint32_t free_before = LargestFree();
  NativeProgram program{"C:\\PROG.EXE", 0x100, [&](uint16_t psp) {
                          EXPECT_NE(Create("left.txt"), 0xFFFF);
                          Call(0x48, 0, {.bx = 0x10});  // fails: the program holds everything
                          // Shrinking the program's own block to 200h paragraphs leaves room for
                          // the next allocation. That block is never freed by the program, so the
                          // free memory check after the run covers it as well.
                          Call(0x4A, 0, {.bx = 0x200, .es = psp});
                          EXPECT_FALSE(Call(0x48, 0, {.bx = 0x100}).carry());
                          Call(0x4C, 42);
                          // 4Ch must leave the program body for good, so reaching this line is a
                          // failure in itself.
                          ADD_FAILURE() << "4Ch returned";
                        }};
  EXPECT_EQ(machine.dos().RunNativeProgram(program, ""), 42);
  EXPECT_EQ(LargestFree(), free_before);
  // The handle the program left open was closed: a deny-all open succeeds.
  uint16_t h = Open("left.txt", 0x12);
  // 5 is the first handle after the standard ones, so the root process's own table is untouched
  // too.
  EXPECT_EQ(h, 5);
}

TEST_F(DosExecTest, NativeProgramExecsAChildAndReads4DhOnce) {
  Memory& m = machine.memory();
  NativeProgram program{"C:\\SHELL.EXE", 0x100, [&](uint16_t psp) {
                          // A failed ASSERT leaves only this lambda, not the test. The program has
                          // to shrink first because it starts out owning all free memory and the
                          // child needs some.
                          ASSERT_FALSE(Call(0x4A, 0, {.bx = 0x100, .es = psp}).carry());
                          // parameter block at PSP:0C0h, child name at PSP:0E0h
                          m.Write16(FarPtr{psp, 0xC0}, 0);
                          // The zero word before this lets the child inherit the environment. The
                          // three far pointers that follow are the command tail and the two FCBs,
                          // here borrowed from the program's own PSP.
                          m.WriteFarPtr(FarPtr{psp, 0xC2}.Linear(), FarPtr{psp, 0x80});
                          m.WriteFarPtr(FarPtr{psp, 0xC6}.Linear(), FarPtr{psp, 0x5C});
                          m.WriteFarPtr(FarPtr{psp, 0xCA}.Linear(), FarPtr{psp, 0x6C});
                          m.WriteString(FarPtr{psp, 0xE0}.Linear(), "HELLO.COM");
                          Regs r = Call(0x4B, 0, {.bx = 0xC0, .dx = 0xE0, .ds = psp, .es = psp});
                          ASSERT_FALSE(r.carry()) << r.ax();
                          EXPECT_EQ(machine.dos().current_psp(), psp);
                          // AH is how the child ended, 0 for a normal exit, and AL is its code, 3
                          // for HELLO.COM. Reading it clears it, so the second call gives 0.
                          EXPECT_EQ(Call(0x4D, 0).ax(), 0x0003);
                          EXPECT_EQ(Call(0x4D, 0).ax(), 0x0000);
                          // exec failures
                          struct Case {
                            const char* name;
                            // 2 is file not found, 3 path not found and 11 bad format. BAD.EXE is
                            // written to the folder below, before the program starts.
                            uint16_t error;
                          } cases[] = {{"MISSING.COM", 2}, {"NODIR\\X.COM", 3}, {"BAD.EXE", 11}};
                          for (const Case& c : cases) {
                            m.WriteString(FarPtr{psp, 0xE0}.Linear(), c.name);
                            Regs e = Call(0x4B, 0, {.bx = 0xC0, .dx = 0xE0, .ds = psp, .es = psp});
                            EXPECT_TRUE(e.carry()) << c.name;
                            EXPECT_EQ(e.ax(), c.error) << c.name;
                          }
                          // With the block grown back over all memory there is no room.
                          Regs max = Call(0x4A, 0, {.bx = 0xFFFF, .es = psp});
                          // The request for FFFFh fails but reports the largest possible size in
                          // BX, and this second call takes exactly that.
                          Call(0x4A, 0, {.bx = max.bx(), .es = psp});
                          // The name has to be written again, because the failure cases left
                          // BAD.EXE in the buffer.
                          m.WriteString(FarPtr{psp, 0xE0}.Linear(), "HELLO.COM");
                          Regs full = Call(0x4B, 0, {.bx = 0xC0, .dx = 0xE0, .ds = psp, .es = psp});
                          EXPECT_TRUE(full.carry());
                          EXPECT_EQ(full.ax(), 8);
                        }};
  // An MZ header that claims no pages.
  WriteHostFile(dir.path() / "bad.exe", std::string("MZ\0\0\0\0", 6) + std::string(26, '\0'));
  EXPECT_EQ(machine.dos().RunNativeProgram(program, ""), 0);
  // A single greeting shows that none of the four refused calls ran a program.
  EXPECT_EQ(out, "Hello from COM\r\n");
}

TEST_F(DosExecTest, ProgramThatFailsOnTheCpuIsReportedAndCleanedUp) {
  uint32_t free_before = LargestFree();
  WriteHostFile(dir.path() / "crash.com", std::string("\x90\x0F\x0B", 3));  // nop; ud2
  ProgramOutcome o = machine.dos().LoadAndRun("CRASH.COM", "");
  EXPECT_FALSE(o.ok());
  EXPECT_EQ(o.run.status, RunStatus::kInvalidInstruction);
  // A .COM image starts at offset 100h, so the nop is at 0100h and the ud2 at 0101h.
  EXPECT_NE(o.run.message.find(":0101"), std::string::npos) << o.run.message;
  EXPECT_EQ(machine.dos().last_child_failure(), o.run.message);
  EXPECT_EQ(LargestFree(), free_before);
  EXPECT_EQ(machine.dos().current_psp(), machine.dos().root_psp());

  ProgramOutcome missing = machine.dos().LoadAndRun("NOSUCH.EXE", "");
  EXPECT_EQ(missing.dos_error, 2);
}

}  // namespace
}  // namespace pc::dos::testing

namespace pc::dos::testing {
namespace {

TEST_F(DosExecTest, StayResidentKeepsTheProgramBlock) {
  uint16_t kept = 0;
  NativeProgram program{"C:\\TSR.EXE", 0x40, [&](uint16_t psp) {
                          kept = psp;
                          // AL is the exit code and DX the number of paragraphs to keep.
                          Call(0x31, 9, {.dx = 0x40});
                        }};
  EXPECT_EQ(machine.dos().RunNativeProgram(program, ""), 9);
  // The high byte 3 means ended by staying resident, the low byte is the code 9.
  EXPECT_EQ(machine.dos().last_return_code(), 0x0309);
  Memory& m = machine.memory();
  EXPECT_EQ(m.Read16(uint32_t{kept - 1u} << 4 | 1), kept);  // still owned
  EXPECT_EQ(m.Read16(uint32_t{kept - 1u} << 4 | 3), 0x40);
}

TEST_F(DosExecTest, OverlayLoadsAnImageWithRelocation) {
  Memory& m = machine.memory();
  Regs block = Call(0x48, 0, {.bx = 0x100});
  uint16_t seg = block.ax();
  m.Write16(FarPtr{scratch, 0x40}, seg);     // load segment (scratch is free: reuse it)
  // Differs from what a load at the real segment would normally use, so the fixed-up word below
  // shows which of the two was added.
  m.Write16(FarPtr{scratch, 0x42}, 0x1000);  // relocation factor
  Regs r = CallWithName(0x4B, 3, "HELLO.EXE", {.bx = 0x40, .es = scratch});
  ASSERT_FALSE(r.carry()) << r.ax();
  // mov ax, DATA_PARAGRAPH with the relocation factor added; the message after it.
  EXPECT_EQ(m.Read8(FarPtr{seg, 0}), 0xB8);
  // The image holds paragraph 2 here, and 2 + 1000h = 1002h. The same 2 places the message at
  // offset 20h of the block.
  EXPECT_EQ(m.Read16(FarPtr{seg, 1}), 0x1002);
  EXPECT_EQ(m.ReadString(FarPtr{seg, 0x20}.Linear(), 5), "Hello");
}

}  // namespace
}  // namespace pc::dos::testing
