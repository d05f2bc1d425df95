// The expanded memory driver as DOS programs see it: the device name at the vector's segment,
// int 67h from emulated code, pages shown in the frame and written there, moves that see the
// frame, saved maps, and the status codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/ems.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint16_t kCodeSeg = 0x2000;
constexpr uint16_t kDataSeg = 0x3000;

Machine MakeMachine(uint32_t ems_kb = 4096) {
  MachineOptions options;
  options.profile.ems_kb = ems_kb;
  return Machine(options);
}

class EmsTest : public ::testing::Test {
 protected:
  EmsTest() : m_(MakeMachine()) {
    // int 67h; retf: every call goes through the vector from emulated code
    m_.memory().WriteBlock(FarPtr{kCodeSeg, 0}.Linear(), std::vector<uint8_t>{0xCD, 0x67, 0xCB});
  }

  Regs Call(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t dx = 0) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.set_bx(bx);
    r.set_dx(dx);
    r.ds = kDataSeg;
    r.es = kDataSeg;
    r.set_si(0);
    r.set_di(0x100);
    EXPECT_TRUE(m_.CallFar(FarPtr{kCodeSeg, 0}, {}, r).ok());
    return r;
  }
  uint16_t Allocate(uint16_t pages) {
    Regs r = Call(0x43, 0, pages);
    EXPECT_EQ(r.ah(), 0);
    return r.dx();
  }
  void Map(uint16_t handle, uint8_t window, uint16_t page) {
    EXPECT_EQ(Call(0x44, window, page, handle).ah(), 0);
  }
  struct Region {
    uint8_t type;
    uint16_t handle;
    uint16_t offset;
    uint16_t segment_or_page;
  };
  uint8_t Move(uint32_t length, Region from, Region to, bool exchange = false) {
    Memory& mem = m_.memory();
    const uint32_t at = FarPtr{kDataSeg, 0}.Linear();
    mem.Write32(at, length);
    for (auto [r, base] : {std::pair{from, 4u}, std::pair{to, 11u}}) {
      mem.Write8(at + base, r.type);
      mem.Write16(at + base + 1, r.handle);
      mem.Write16(at + base + 3, r.offset);
      mem.Write16(at + base + 5, r.segment_or_page);
    }
    return Call(0x57, exchange ? 1 : 0).ah();
  }
  static uint32_t Frame(int window, uint16_t offset = 0) {
    return FarPtr{Ems::kFrameSegment, static_cast<uint16_t>(window * Ems::kPageBytes + offset)}
        .Linear();
  }
  std::vector<uint8_t> Bytes(uint32_t linear, size_t count) {
    std::vector<uint8_t> out(count);
    m_.memory().ReadBlock(linear, out);
    return out;
  }

  Machine m_;
};

std::vector<uint8_t> Pattern(size_t count, unsigned seed) {
  std::vector<uint8_t> p(count);
  for (size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 9));
  return p;
}

TEST_F(EmsTest, DeviceNameVersionFrameAndPages) {
  const FarPtr vector = m_.GetVector(0x67);
  EXPECT_EQ(m_.memory().ReadString(FarPtr{vector.seg, Ems::kNameOffset}.Linear(), 8), "EMMXXXX0");
  EXPECT_EQ(Call(0x40).ah(), 0);
  Regs v = Call(0x46);
  EXPECT_EQ(v.ah(), 0);
  EXPECT_EQ(v.al(), 0x40);
  Regs f = Call(0x41);
  EXPECT_EQ(f.ah(), 0);
  EXPECT_EQ(f.bx(), 0xD000);
  Regs p = Call(0x42);
  EXPECT_EQ(p.bx(), 256);
  EXPECT_EQ(p.dx(), 256);
  // without expanded memory there is no driver and no name
  Machine none = MakeMachine(0);
  EXPECT_EQ(none.ems(), nullptr);
  const FarPtr plain = none.GetVector(0x67);
  EXPECT_NE(none.memory().ReadString(FarPtr{plain.seg, Ems::kNameOffset}.Linear(), 8), "EMMXXXX0");
}

TEST_F(EmsTest, PagesKeepWhatWasWrittenThroughTheFrame) {
  const uint16_t h = Allocate(8);
  EXPECT_EQ(Call(0x42).bx(), 248);
  EXPECT_EQ(Call(0x4C, 0, 0, h).bx(), 8);
  // emulated code writes each page through window 1
  const std::vector<uint8_t> poke = {0xB8, 0x00, 0xD4,              // mov ax,D400h (window 1)
                                     0x8E, 0xC0,                    // mov es,ax
                                     0x26, 0x88, 0x1E, 0x34, 0x12,  // mov [es:1234h],bl
                                     0xCB};
  m_.memory().WriteBlock(FarPtr{kCodeSeg, 0x100}.Linear(), poke);
  for (uint16_t page = 0; page < 8; ++page) {
    Map(h, 1, page);
    Regs r;
    r.set_bl(static_cast<uint8_t>(0xA0 + page));
    ASSERT_TRUE(m_.CallFar(FarPtr{kCodeSeg, 0x100}, {}, r).ok());
  }
  for (uint16_t page : {3, 0, 7, 5}) {
    Map(h, 2, page);
    EXPECT_EQ(m_.memory().Read8(Frame(2, 0x1234)), 0xA0 + page);
  }
  // unmapping keeps the page; a move reads it from where it lives
  Map(h, 1, 0xFFFF);
  ASSERT_EQ(Move(1, {1, h, 0x1234, 7}, {0, 0, 0x10, 0x5000}), 0);
  EXPECT_EQ(m_.memory().Read8(FarPtr{0x5000, 0x10}.Linear()), 0xA7);
  // and a move into a page shown in the frame lands in the frame
  m_.memory().Write8(FarPtr{0x5000, 0}.Linear(), 0x5A);
  ASSERT_EQ(Move(1, {0, 0, 0, 0x5000}, {1, h, 0x10, 5}), 0);
  EXPECT_EQ(m_.memory().Read8(Frame(2, 0x10)), 0x5A);
}

TEST_F(EmsTest, MovesAcrossPagesBothWaysAndExchanges) {
  const uint16_t h = Allocate(4);
  const std::vector<uint8_t> data = Pattern(40000, 3);
  m_.memory().WriteBlock(FarPtr{0x4000, 0}.Linear(), data);
  Map(h, 0, 1);  // part of the region shows in the frame meanwhile
  ASSERT_EQ(Move(40000, {0, 0, 0, 0x4000}, {1, h, 0x3000, 0}), 0);
  ASSERT_EQ(Move(40000, {1, h, 0x3000, 0}, {0, 0, 8, 0x6000}), 0);
  EXPECT_EQ(Bytes(FarPtr{0x6000, 8}.Linear(), 40000), data);
  EXPECT_EQ(Bytes(Frame(0), 100),
            std::vector<uint8_t>(data.begin() + 0x1000, data.begin() + 0x1064));
  // exchange swaps conventional and expanded bytes
  const std::vector<uint8_t> other = Pattern(500, 9);
  m_.memory().WriteBlock(FarPtr{0x7000, 0}.Linear(), other);
  ASSERT_EQ(Move(500, {0, 0, 0, 0x7000}, {1, h, 0x3000, 0}, true), 0);
  EXPECT_EQ(Bytes(FarPtr{0x7000, 0}.Linear(), 500),
            std::vector<uint8_t>(data.begin(), data.begin() + 500));
  ASSERT_EQ(Move(500, {1, h, 0x3000, 0}, {0, 0, 0, 0x7100}), 0);
  EXPECT_EQ(Bytes(FarPtr{0x7100, 0}.Linear(), 500), other);
  // overlapping regions of one handle move as if read first, and say so
  ASSERT_EQ(Move(1000, {1, h, 0x3000, 0}, {1, h, 0x3010, 0}), ems_status::kMoveOverlapped);
  ASSERT_EQ(Move(1000, {1, h, 0x3010, 0}, {0, 0, 0, 0x7200}), 0);
  EXPECT_EQ(Bytes(FarPtr{0x7200, 0}.Linear(), 500), other);
}

TEST_F(EmsTest, StatusCodes) {
  const uint16_t h = Allocate(2);
  EXPECT_EQ(Call(0x43, 0, 0).ah(), ems_status::kZeroPages);
  EXPECT_EQ(Call(0x43, 0, 257).ah(), ems_status::kMoreThanTotal);
  EXPECT_EQ(Call(0x43, 0, 255).ah(), ems_status::kMoreThanFree);
  EXPECT_EQ(Call(0x44, 0, 0, 40).ah(), ems_status::kInvalidHandle);
  EXPECT_EQ(Call(0x44, 4, 0, h).ah(), ems_status::kPhysicalPageRange);
  EXPECT_EQ(Call(0x44, 0, 2, h).ah(), ems_status::kLogicalPageRange);
  EXPECT_EQ(Call(0x45, 0, 0, 40).ah(), ems_status::kInvalidHandle);
  EXPECT_EQ(Call(0x4C, 0, 0, 40).ah(), ems_status::kInvalidHandle);
  EXPECT_EQ(Call(0x3F).ah(), ems_status::kUndefinedFunction);
  EXPECT_EQ(Call(0x4E, 9).ah(), ems_status::kUndefinedSubfunction);
  const Region conv{0, 0, 0, 0x4000};
  EXPECT_EQ(Move(0x100001, conv, {1, h, 0, 0}), ems_status::kRegionTooLong);
  EXPECT_EQ(Move(2, conv, {2, h, 0, 0}), ems_status::kUndefinedMemoryType);
  EXPECT_EQ(Move(2, conv, {1, 40, 0, 0}), ems_status::kInvalidHandle);
  EXPECT_EQ(Move(2, conv, {1, h, 0x4000, 0}), ems_status::kOffsetBeyondPage);
  EXPECT_EQ(Move(2, conv, {1, h, 0, 2}), ems_status::kLogicalPageRange);
  EXPECT_EQ(Move(0x4001, conv, {1, h, 0, 1}), ems_status::kRegionBeyondHandle);
  EXPECT_EQ(Move(0x20, {0, 0, 0xFFF0, 0xF000}, {1, h, 0, 0}), ems_status::kWrapsAroundMegabyte);
  // a conventional region over a window that shows part of the expanded region
  Map(h, 3, 1);
  EXPECT_EQ(Move(16, {0, 0, 0, 0xDC00}, {1, h, 0, 1}), ems_status::kRegionsOverlapFrame);
  EXPECT_EQ(Move(16, {0, 0, 0, 0xDC00}, {1, h, 0, 0}), 0);  // page 0 is not shown
  EXPECT_EQ(Move(16, {1, h, 0, 0}, {1, h, 8, 0}, true), ems_status::kExchangeOverlap);
}

TEST_F(EmsTest, HandlesComeAndGoWithTheirPages) {
  const uint16_t a = Allocate(10), b = Allocate(20);
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Call(0x4B).bx(), 3);  // the system handle, a and b
  Regs all = Call(0x4D);
  ASSERT_EQ(all.bx(), 3);
  EXPECT_EQ(m_.memory().Read16(FarPtr{kDataSeg, 0x104}.Linear()), a);
  EXPECT_EQ(m_.memory().Read16(FarPtr{kDataSeg, 0x106}.Linear()), 10);
  // reallocation grows and shrinks; a shrunk page leaves the frame
  Map(a, 0, 9);
  Regs grown = Call(0x51, 0, 30, a);
  EXPECT_EQ(grown.ah(), 0);
  EXPECT_EQ(grown.bx(), 30);
  EXPECT_EQ(Call(0x42).bx(), 256 - 50);
  EXPECT_EQ(Call(0x51, 0, 5, a).ah(), 0);
  EXPECT_EQ(Call(0x51, 0, 300, a).ah(), ems_status::kMoreThanTotal);
  EXPECT_EQ(Call(0x45, 0, 0, a).ah(), 0);
  EXPECT_EQ(Call(0x45, 0, 0, b).ah(), 0);
  EXPECT_EQ(Call(0x42).bx(), 256);
  EXPECT_EQ(Call(0x4B).bx(), 1);
  // every handle but the system's can be taken
  for (int i = 1; i < Ems::kHandles; ++i) Allocate(1);
  EXPECT_EQ(Call(0x43, 0, 1).ah(), ems_status::kOutOfHandles);
}

TEST_F(EmsTest, SavedAndRestoredMaps) {
  const uint16_t h = Allocate(4);
  for (uint16_t page = 0; page < 4; ++page) {
    Map(h, static_cast<uint8_t>(page), page);
    m_.memory().Write8(Frame(page), static_cast<uint8_t>(0x10 + page));
  }
  // save, change, restore (47h/48h)
  EXPECT_EQ(Call(0x47, 0, 0, h).ah(), 0);
  EXPECT_EQ(Call(0x47, 0, 0, h).ah(), ems_status::kContextAlreadySaved);
  EXPECT_EQ(Call(0x45, 0, 0, h).ah(), ems_status::kMapContextSaved);
  Map(h, 0, 3);
  Map(h, 3, 0);
  EXPECT_EQ(m_.memory().Read8(Frame(0)), 0x13);
  EXPECT_EQ(Call(0x48, 0, 0, h).ah(), 0);
  EXPECT_EQ(Call(0x48, 0, 0, h).ah(), ems_status::kNoSavedContext);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(m_.memory().Read8(Frame(w)), 0x10 + w);
  // the whole map through 4Eh: get, set a changed copy, refuse a bad one
  EXPECT_EQ(Call(0x4E, 3).al(), Ems::kMapBytes);
  EXPECT_EQ(Call(0x4E, 0).ah(), 0);
  std::vector<uint8_t> map = Bytes(FarPtr{kDataSeg, 0x100}.Linear(), Ems::kMapBytes);
  std::swap_ranges(map.begin(), map.begin() + 4, map.begin() + 4);
  m_.memory().WriteBlock(FarPtr{kDataSeg, 0}.Linear(), map);
  EXPECT_EQ(Call(0x4E, 1).ah(), 0);
  EXPECT_EQ(m_.memory().Read8(Frame(0)), 0x11);
  EXPECT_EQ(m_.memory().Read8(Frame(1)), 0x10);
  m_.memory().Write16(FarPtr{kDataSeg, 2}.Linear(), 9);  // a page the handle does not have
  EXPECT_EQ(Call(0x4E, 1).ah(), ems_status::kBadMapContents);
  // the mappable windows
  Regs windows = Call(0x58, 0);
  EXPECT_EQ(windows.cx(), 4);
  EXPECT_EQ(m_.memory().Read16(FarPtr{kDataSeg, 0x10C}.Linear()), 0xDC00);
  EXPECT_EQ(m_.memory().Read16(FarPtr{kDataSeg, 0x10E}.Linear()), 3);
}

}  // namespace
}  // namespace pc
