// The extended memory driver as DOS programs see it: detection through int 2Fh from emulated
// code, the entry point's functions called far, moves both ways, errors, fragmentation.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "pc/machine.h"
#include "pc/xms.h"

namespace pc {
namespace {

constexpr uint16_t kCodeSeg = 0x2000;
constexpr uint16_t kDataSeg = 0x3000;
constexpr uint16_t kEntrySlot = 0x0100;  // CS:0100h holds the entry point for the call stub

Machine MakeMachine(uint32_t xms_kb = 16384) {
  MachineOptions options;
  options.profile.xms_kb = xms_kb;
  return Machine(options);
}

class XmsTest : public ::testing::Test {
 protected:
  XmsTest() : m_(MakeMachine()) { InstallStub(m_); }

  // Emulated code that asks int 2Fh for the entry point and keeps it at CS:0100h, then a
  // stub at CS:0 that calls it far with the caller's registers.
  static void InstallStub(Machine& m) {
    const std::vector<uint8_t> code = {
        0x2E, 0xFF, 0x1E, 0x00, 0x01,  // call far [cs:0100h]
        0xCB,                          // retf
    };
    m.memory().WriteBlock(FarPtr{kCodeSeg, 0}.Linear(), code);
    const std::vector<uint8_t> detect = {
        0xB8, 0x00, 0x43,              // mov ax,4300h
        0xCD, 0x2F,                    // int 2Fh
        0x88, 0xC1,                    // mov cl,al
        0xB8, 0x10, 0x43,              // mov ax,4310h
        0xCD, 0x2F,                    // int 2Fh
        0x2E, 0x89, 0x1E, 0x00, 0x01,  // mov [cs:0100h],bx
        0x2E, 0x8C, 0x06, 0x02, 0x01,  // mov [cs:0102h],es
        0xCB,                          // retf
    };
    m.memory().WriteBlock(FarPtr{kCodeSeg, 0x200}.Linear(), detect);
    Regs r;
    ASSERT_TRUE(m.CallFar(FarPtr{kCodeSeg, 0x200}, {}, r).ok());
    ASSERT_EQ(r.cl(), 0x80);
  }

  Regs Call(uint8_t function, Regs r = {}) {
    r.set_ah(function);
    r.ds = kDataSeg;
    r.set_si(0);
    EXPECT_TRUE(m_.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
    return r;
  }
  Regs CallDx(uint8_t function, uint16_t dx, uint16_t bx = 0) {
    Regs r;
    r.set_dx(dx);
    r.set_bx(bx);
    return Call(function, r);
  }
  uint16_t Allocate(uint16_t kb) {
    Regs r = CallDx(0x09, kb);
    EXPECT_EQ(r.ax(), 1);
    return r.dx();
  }
  // Writes the move record at kDataSeg:0 and runs function 0Bh.
  Regs Move(uint32_t length, uint16_t from_handle, uint32_t from_offset, uint16_t to_handle,
            uint32_t to_offset) {
    Memory& mem = m_.memory();
    const uint32_t at = FarPtr{kDataSeg, 0}.Linear();
    mem.Write32(at, length);
    mem.Write16(at + 4, from_handle);
    mem.Write32(at + 6, from_offset);
    mem.Write16(at + 10, to_handle);
    mem.Write32(at + 12, to_offset);
    return Call(0x0B);
  }
  static uint32_t SegOff(uint16_t seg, uint16_t off) { return uint32_t{seg} << 16 | off; }

  Machine m_;
};

TEST_F(XmsTest, DetectionChainsTheMultiplexInterrupt) {
  // the stub found the entry point; other multiplex functions still reach the BIOS
  EXPECT_EQ(m_.memory().ReadFarPtr(FarPtr{kCodeSeg, kEntrySlot}.Linear()), m_.xms()->entry());
  Regs r;
  r.set_ax(0x1680);
  ASSERT_TRUE(m_.Int(0x2F, r).ok());
  EXPECT_EQ(r.al(), 0);
  // without extended memory there is no driver
  Machine none = MakeMachine(0);
  EXPECT_EQ(none.xms(), nullptr);
  Regs check;
  check.set_ax(0x4300);
  ASSERT_TRUE(none.Int(0x2F, check).ok());
  EXPECT_NE(check.al(), 0x80);
}

TEST_F(XmsTest, VersionAndFreeMemory) {
  Regs v = Call(0x00);
  EXPECT_EQ(v.ax(), 0x0300);
  EXPECT_EQ(v.dx(), 1);
  Regs f = Call(0x08);
  EXPECT_EQ(f.ax(), 16384);
  EXPECT_EQ(f.dx(), 16384);
  EXPECT_EQ(f.bl(), 0);
  // more than 64 MB: the 16-bit figures stop at FFFFh, the 32-bit function tells all
  Machine big = MakeMachine(100000);
  InstallStub(big);
  Regs r;
  r.set_ah(0x08);
  ASSERT_TRUE(big.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
  EXPECT_EQ(r.dx(), 0xFFFF);
  r = Regs{};
  r.set_ah(0x88);
  ASSERT_TRUE(big.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
  EXPECT_EQ(r.edx, 100000u);
  EXPECT_EQ(r.eax, 100000u);
  EXPECT_EQ(r.ecx, Xms::kExtendedBase + 100000u * 1024 - 1);
}

TEST_F(XmsTest, MovesBothWaysKeepEveryByte) {
  const uint16_t h = Allocate(64);
  std::vector<uint8_t> pattern(40001);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  m_.memory().WriteBlock(FarPtr{0x4000, 0}.Linear(), pattern);
  // odd lengths are refused, even ones go both ways at any offset
  EXPECT_EQ(Move(40001, 0, SegOff(0x4000, 0), h, 3).bl(), xms_error::kInvalidLength);
  ASSERT_EQ(Move(40000, 0, SegOff(0x4000, 0), h, 3).ax(), 1);
  ASSERT_EQ(Move(40000, h, 3, 0, SegOff(0x5000, 0x10)).ax(), 1);
  std::vector<uint8_t> back(40000);
  m_.memory().ReadBlock(FarPtr{0x5000, 0x10}.Linear(), back);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), pattern.begin()));
  // an overlapping move inside the block behaves as if the source was read first
  ASSERT_EQ(Move(1000, h, 3, h, 5).ax(), 1);
  ASSERT_EQ(Move(1000, h, 5, 0, SegOff(0x6000, 0)).ax(), 1);
  std::vector<uint8_t> shifted(1000);
  m_.memory().ReadBlock(FarPtr{0x6000, 0}.Linear(), shifted);
  EXPECT_TRUE(std::equal(shifted.begin(), shifted.end(), pattern.begin()));
}

TEST_F(XmsTest, MoveErrorsNameTheSideAtFault) {
  const uint16_t h = Allocate(1);
  const struct {
    uint32_t length;
    uint16_t from_handle;
    uint32_t from_offset;
    uint16_t to_handle;
    uint32_t to_offset;
    uint8_t error;
  } cases[] = {
      {2, 77, 0, h, 0, xms_error::kInvalidSourceHandle},
      {2, h, 0, 77, 0, xms_error::kInvalidDestinationHandle},
      {1026, h, 0, 0, SegOff(0x4000, 0), xms_error::kInvalidSourceOffset},
      {2, 0, SegOff(0x4000, 0), h, 1023, xms_error::kInvalidDestinationOffset},
      {20, 0, SegOff(0xFFFF, 0xFFFE), h, 0, xms_error::kInvalidSourceOffset},
      {3, 0, SegOff(0x4000, 0), h, 0, xms_error::kInvalidLength},
  };
  for (const auto& c : cases) {
    Regs r = Move(c.length, c.from_handle, c.from_offset, c.to_handle, c.to_offset);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), c.error) << int(c.error);
  }
  EXPECT_EQ(Move(0, h, 0, 0, SegOff(0x4000, 0)).ax(), 1);  // nothing to move is fine
}

TEST_F(XmsTest, BlocksAllocateResizeLockAndFree) {
  const uint16_t h = Allocate(100);
  Regs info = CallDx(0x0E, h);
  EXPECT_EQ(info.ax(), 1);
  EXPECT_EQ(info.dx(), 100);
  EXPECT_EQ(info.bh(), 0);
  EXPECT_EQ(info.bl(), Xms::kHandles - 1);
  EXPECT_EQ(Call(0x08).dx(), 16384 - 100);
  // locked blocks report their address and cannot be freed or resized
  Regs lock = CallDx(0x0C, h);
  EXPECT_EQ(lock.ax(), 1);
  EXPECT_EQ((uint32_t{lock.dx()} << 16) | lock.bx(), Xms::kExtendedBase);
  EXPECT_EQ(CallDx(0x0A, h).bl(), xms_error::kLocked);
  EXPECT_EQ(CallDx(0x0F, h, 200).bl(), xms_error::kLocked);
  EXPECT_EQ(CallDx(0x0D, h).ax(), 1);
  EXPECT_EQ(CallDx(0x0D, h).bl(), xms_error::kNotLocked);
  EXPECT_EQ(CallDx(0x0F, h, 200).ax(), 1);
  EXPECT_EQ(CallDx(0x0E, h).dx(), 200);
  EXPECT_EQ(CallDx(0x0A, h).ax(), 1);
  EXPECT_EQ(CallDx(0x0A, h).bl(), xms_error::kInvalidHandle);
  EXPECT_EQ(CallDx(0x0E, h).bl(), xms_error::kInvalidHandle);
  EXPECT_EQ(Call(0x08).dx(), 16384);
  // too much memory, then too many handles
  EXPECT_EQ(CallDx(0x09, 16385).bl(), xms_error::kOutOfMemory);
  for (int i = 0; i < Xms::kHandles; ++i) Allocate(0);
  EXPECT_EQ(CallDx(0x09, 1).bl(), xms_error::kOutOfHandles);
}

TEST_F(XmsTest, FreeSpaceFragmentsAndAGrowingBlockMovesOrFails) {
  const uint16_t a = Allocate(4096), b = Allocate(4096), c = Allocate(4096);
  (void)c;
  ASSERT_EQ(CallDx(0x0A, b).ax(), 1);
  Regs f = Call(0x08);
  EXPECT_EQ(f.dx(), 8192);  // total free
  EXPECT_EQ(f.ax(), 4096);  // largest: the hole and the top are 4 MB each
  // a block keeps its contents through a failed and a successful resize
  std::vector<uint8_t> data(256);
  std::iota(data.begin(), data.end(), uint8_t{1});
  m_.memory().WriteBlock(FarPtr{0x4000, 0}.Linear(), data);
  ASSERT_EQ(Move(256, 0, SegOff(0x4000, 0), a, 4096u * 1024 - 256).ax(), 1);
  EXPECT_EQ(CallDx(0x0F, a, 9000).bl(), xms_error::kOutOfMemory);
  EXPECT_EQ(CallDx(0x0F, a, 8192).ax(), 1);  // grows into the hole
  EXPECT_EQ(Call(0x08).ax(), 4096);
  ASSERT_EQ(Move(256, a, 4096u * 1024 - 256, 0, SegOff(0x5000, 0)).ax(), 1);
  std::vector<uint8_t> back(256);
  m_.memory().ReadBlock(FarPtr{0x5000, 0}.Linear(), back);
  EXPECT_EQ(back, data);
}

TEST_F(XmsTest, HighMemoryAreaAndA20) {
  EXPECT_EQ(CallDx(0x01, 0xFFFF).ax(), 1);
  EXPECT_EQ(CallDx(0x01, 0xFFFF).bl(), xms_error::kHmaInUse);
  EXPECT_EQ(Call(0x02).ax(), 1);
  EXPECT_EQ(Call(0x02).bl(), xms_error::kHmaNotAllocated);
  EXPECT_EQ(Call(0x03).ax(), 1);
  EXPECT_EQ(Call(0x07).ax(), 1);
  EXPECT_EQ(Call(0x04).bl(), xms_error::kA20StillEnabled);
  EXPECT_EQ(Call(0x10).bl(), xms_error::kNotImplemented);  // no upper memory blocks
}

}  // namespace
}  // namespace pc
