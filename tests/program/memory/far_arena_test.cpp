// The far arena over a memory control block chain laid out by the test.
#include "memory/far_arena.h"

#include <gtest/gtest.h>

#include "pc/memory.h"

namespace kesto {
namespace {

constexpr uint16_t kFirst = 0x2000;
constexpr uint16_t kOwner = 0x1234;

class FarArenaTest : public ::testing::Test {
 protected:
  FarArenaTest() {
    WriteMcb(kFirst, 'Z', 0, 0x1000);
    arena.Place(kFirst, kOwner);
  }
  void WriteMcb(uint16_t mcb, uint8_t mark, uint16_t owner, uint16_t size) {
    memory.Write8(uint32_t{mcb} << 4, mark);
    memory.Write16((uint32_t{mcb} << 4) + 1, owner);
    memory.Write16((uint32_t{mcb} << 4) + 3, size);
  }
  uint8_t Mark(uint16_t segment) { return memory.Read8(uint32_t(segment - 1) << 4); }
  uint16_t Owner(uint16_t segment) { return memory.Read16((uint32_t(segment - 1) << 4) + 1); }

  pc::Memory memory;
  FarArena arena{memory};
};

TEST_F(FarArenaTest, AllocationSplitsFirstFitAndFreeMerges) {
  const uint16_t a = arena.FarAlloc(0x100);
  const uint16_t b = arena.FarAlloc(0x200);
  EXPECT_EQ(a, kFirst + 1);
  EXPECT_EQ(b, a + 0x100 + 1);
  EXPECT_EQ(Mark(a), 'M');
  EXPECT_EQ(Owner(a), kOwner);
  EXPECT_EQ(Mark(b + 0x200 + 1), 'Z');  // the rest keeps the last mark
  EXPECT_EQ(arena.FarLargest(), 0x1000 - 0x300 - 2);
  EXPECT_EQ(arena.highest_segment(), b);
  arena.FarFree(a);
  EXPECT_EQ(arena.FarAlloc(0x80), a);         // first fit reuses the hole
  EXPECT_EQ(arena.FarAlloc(0x7F), a + 0x81);  // exactly what is left of the hole: taken whole
  arena.FarFree(a);
  arena.FarFree(a + 0x81);
  arena.FarFree(b);
  EXPECT_EQ(arena.FarLargest(), 0x1000);
  EXPECT_EQ(arena.FarAlloc(0x1001), 0);
  arena.FarFree(0x30);  // below 40h: ignored
}

TEST_F(FarArenaTest, ResizeMovesDownAndKeepsContents) {
  const uint16_t a = arena.FarAlloc(0x10);
  uint16_t b = arena.FarAlloc(0x10);
  const uint16_t c = arena.FarAlloc(0x10);
  for (uint32_t i = 0; i < 0x100; ++i) memory.Write8((uint32_t{b} << 4) + i, uint8_t(i));
  arena.FarFree(a);
  // compaction's move: the same size slides into the hole below, overlapping the old place
  EXPECT_TRUE(arena.FarResize(b, 0));
  EXPECT_EQ(b, a);
  for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(memory.Read8((uint32_t{b} << 4) + i), i);
  // growing past c's place moves it above c
  EXPECT_TRUE(arena.FarResize(b, 0x40));
  EXPECT_GT(b, c);
  for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(memory.Read8((uint32_t{b} << 4) + i), i);
  EXPECT_EQ(arena.SizeOf(b), 0x40);
  // too large: fails, the block survives with its old size and contents
  EXPECT_FALSE(arena.FarResize(b, 0x2000));
  EXPECT_EQ(arena.SizeOf(b), 0x40);
  for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(memory.Read8((uint32_t{b} << 4) + i), i);
}

}  // namespace
}  // namespace kesto
