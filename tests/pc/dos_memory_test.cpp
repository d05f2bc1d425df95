// The DOS memory arena through int 21h 48h/49h/4Ah/58h: the MCB chain in emulated memory,
// first-fit allocation with splitting, lazy merging of free neighbours, resizing, failures
// with the largest size, and a damaged chain.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

struct Block {
  uint16_t mcb;
  char mark;
  uint16_t owner;
  uint16_t size;
  friend bool operator==(const Block&, const Block&) = default;
};

class DosMemoryTest : public ::testing::Test {
 protected:
  Regs Call(uint8_t ah, uint16_t bx, uint16_t es = 0) {
    Regs r;
    r.set_ah(ah);
    r.set_bx(bx);
    r.es = es;
    EXPECT_TRUE(machine.Int(0x21, r).ok());
    return r;
  }
  uint16_t Allocate(uint16_t paragraphs) {
    Regs r = Call(0x48, paragraphs);
    EXPECT_FALSE(r.carry()) << "error " << r.ax();
    return r.ax();
  }
  // The chain as it stands in memory, walked from its first header.
  std::vector<Block> Chain() {
    std::vector<Block> out;
    uint32_t mcb = 0x0100;
    for (int guard = 0; guard < 1000; ++guard) {
      Memory& m = machine.memory();
      Block b{static_cast<uint16_t>(mcb), static_cast<char>(m.Read8(mcb << 4)),
              m.Read16((mcb << 4) + 1), m.Read16((mcb << 4) + 3)};
      out.push_back(b);
      if (b.mark != 'M') break;
      mcb += b.size + 1u;
    }
    return out;
  }
  // Free blocks after the root process's two.
  std::vector<Block> Tail() {
    std::vector<Block> all = Chain();
    return std::vector<Block>(all.begin() + 2, all.end());
  }

  Machine machine;
};

TEST_F(DosMemoryTest, ChainStartsAt0100AndEndsAtTopOfConventionalMemory) {
  std::vector<Block> chain = Chain();
  ASSERT_EQ(chain.size(), 3u);
  uint16_t root = machine.dos().root_psp();
  EXPECT_EQ(chain[0].mcb, 0x0100);
  EXPECT_EQ(chain[0].owner, root);
  EXPECT_EQ(root, 0x0101);
  EXPECT_EQ(chain[1].owner, root);  // the master environment
  EXPECT_EQ(chain[2].mark, 'Z');
  EXPECT_EQ(chain[2].owner, 0);
  EXPECT_EQ(chain[2].mcb + 1u + chain[2].size, 640u * 64);
}

TEST_F(DosMemoryTest, AllocateSplitsFirstFitAndReportsLargestOnFailure) {
  uint16_t free_size = Tail()[0].size;
  uint16_t a = Allocate(0x100);
  uint16_t b = Allocate(0x80);
  EXPECT_EQ(b, a + 0x101);
  uint16_t psp = machine.dos().current_psp();
  std::vector<Block> tail = Tail();
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(tail[0], (Block{static_cast<uint16_t>(a - 1), 'M', psp, 0x100}));
  EXPECT_EQ(tail[1], (Block{static_cast<uint16_t>(b - 1), 'M', psp, 0x80}));
  EXPECT_EQ(tail[2].mark, 'Z');
  EXPECT_EQ(tail[2].size, free_size - 0x100 - 0x80 - 2);

  Regs r = Call(0x48, 0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 8);
  EXPECT_EQ(r.bx(), tail[2].size);

  // A freed hole is reused first; the rest of it stays free behind the new block.
  ASSERT_FALSE(Call(0x49, 0, a).carry());
  uint16_t c = Allocate(0x40);
  EXPECT_EQ(c, a);
  tail = Tail();
  EXPECT_EQ(tail[1], (Block{static_cast<uint16_t>(a + 0x40), 'M', 0, 0x100 - 0x40 - 1}));
}

TEST_F(DosMemoryTest, FreeNeighboursMergeWhenTheChainIsWalked) {
  uint16_t a = Allocate(0x100);
  uint16_t b = Allocate(0x100);
  uint16_t guard = Allocate(0x10);
  ASSERT_FALSE(Call(0x49, 0, a).carry());
  ASSERT_FALSE(Call(0x49, 0, b).carry());
  // Freeing only marks; the two holes are joined by the next allocation's walk.
  EXPECT_EQ(Tail()[1].owner, 0);
  EXPECT_EQ(Tail()[1].size, 0x100);
  uint16_t big = Allocate(0x201);
  EXPECT_EQ(big, a);
  EXPECT_EQ(Tail()[1].mcb, guard - 1);
}

TEST_F(DosMemoryTest, ResizeShrinksGrowsIntoFreeSpaceAndReportsMaximum) {
  uint16_t a = Allocate(0x100);
  uint16_t b = Allocate(0x100);
  ASSERT_FALSE(Call(0x4A, 0x20, a).carry());  // shrink: the rest becomes a free block
  std::vector<Block> tail = Tail();
  EXPECT_EQ(tail[0].size, 0x20);
  EXPECT_EQ(tail[1], (Block{static_cast<uint16_t>(a + 0x20), 'M', 0, 0x100 - 0x20 - 1}));

  Regs r = Call(0x4A, 0x101, a);  // grow: at most up to the next owned block
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 8);
  EXPECT_EQ(r.bx(), 0x100);
  EXPECT_EQ(Tail()[0].size, 0x20);  // unchanged after the failure

  ASSERT_FALSE(Call(0x4A, 0x100, a).carry());
  EXPECT_EQ(Tail()[1].mcb, b - 1);
  EXPECT_EQ(Tail()[0].size, 0x100);
}

TEST_F(DosMemoryTest, BadBlocksAndDamagedChain) {
  uint16_t a = Allocate(0x100);
  for (uint16_t bad : {uint16_t(a + 1), uint16_t(0x5000 + 7), uint16_t(0)}) {
    Regs f = Call(0x49, 0, bad);
    EXPECT_TRUE(f.carry());
    EXPECT_EQ(f.ax(), 9) << "free " << bad;
    Regs s = Call(0x4A, 0x10, bad);
    EXPECT_TRUE(s.carry());
    EXPECT_EQ(s.ax(), 9) << "resize " << bad;
  }
  machine.memory().Write8(uint32_t{a - 1u} << 4, 'X');  // trample a header
  Regs r = Call(0x48, 0x10);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 7);
  Regs f = Call(0x49, 0, static_cast<uint16_t>(a + 0x101 + 1));
  EXPECT_TRUE(f.carry());
  EXPECT_EQ(f.ax(), 7);
}

TEST_F(DosMemoryTest, LastFitTakesTheTopOfTheArena) {
  Regs set;
  set.set_ax(0x5801);
  set.set_bx(2);
  ASSERT_TRUE(machine.Int(0x21, set).ok());
  ASSERT_FALSE(set.carry());
  uint16_t a = Allocate(0x100);
  EXPECT_EQ(a + 0x100u, 640u * 64);
  Regs get;
  get.set_ax(0x5800);
  machine.Int(0x21, get);
  EXPECT_EQ(get.ax(), 2);
}

}  // namespace
}  // namespace pc::dos

namespace pc::dos {
namespace {

// Headers the program overwrote may claim a free neighbour whose size would make the joined
// block wrap around 64K paragraphs: the walk reports a damaged chain and leaves the block as
// it was.
TEST_F(DosMemoryTest, JoinThatWouldWrapIsADamagedChain) {
  uint16_t a = Allocate(0x100);
  uint16_t b = Allocate(0x100);
  Allocate(0x10);  // keeps the free rest away from b
  EXPECT_FALSE(Call(0x49, 0, b).carry());
  machine.memory().Write16((uint32_t{b - 1u} << 4) + 3, 0xFFF0);
  std::vector<Block> before = Chain();
  Regs grow = Call(0x4A, 0x300, a);
  EXPECT_TRUE(grow.carry());
  EXPECT_EQ(grow.ax(), 7);
  EXPECT_FALSE(Call(0x49, 0, a).carry());
  Regs r = Call(0x48, 0x10);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 7);
  std::vector<Block> after = Chain();
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[2].size, 0x100);  // a: not joined
  EXPECT_EQ(after[3], before[3]);   // b: as the program left it
}

}  // namespace
}  // namespace pc::dos
