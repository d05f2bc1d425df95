// The swap map on a real handle: allocation, splitting above the slack, merging, the search
// start, growth and shrinking of the map's handle, moving the area's end, and the fatal
// reports of freeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/swap_map.h"
#include "memory_test_support.h"

namespace kesto::testing {
namespace {

// Drives the swap map through short scripts of operations and compares the whole list of
// boundaries afterwards. A boundary is the offset where a segment starts, with the used flag in
// the same word, and a segment runs to the next boundary; the last entry is the area's end and
// carries the flag too. The map keeps this list in a handle of the handle manager, so each script
// runs inside a process that has one, and New must come before the other operations. Separate
// tests cover the size of that handle, a map that was never made, and the frees that end the
// program.
constexpr uint32_t U = SwapMap::kUsed;
constexpr uint32_t kNone = SwapMap::kNone;

struct Op {
  char kind;  // 'a' alloc a → b, 'f' free a (chain size b), 'e' set end a, 'r' release a
  uint32_t a;
  // For 'a' the expected location, kNone when nothing fits; 'e' and 'r' don't use it.
  uint32_t b;
};

struct Case {
  std::string name;
  uint32_t limit;
  std::vector<Op> ops;
  std::vector<uint32_t> boundaries;
  // Not the sum of the free space: with free segments of 2000 and 7000 bytes the case below
  // expects 7000, the longest one.
  uint32_t free_figure;
};

class SwapMapTest : public MemoryTest {};

TEST_F(SwapMapTest, Cases) {
  // A segment may exceed its request by up to 128 bytes: 1000 out of 1100 takes everything, 1000
  // out of 1129 splits off 129. The search goes on from where it last stood, so after the 5000
  // bytes at 1100 a request for 50 lands at 6100 although the hole at 0 would hold it. An end set
  // too low stops one byte past the last used segment, 1001 for a segment ending at 1000.
  const Case cases[] = {
      {"fresh map", 65536, {}, {0, 65536 | U}, 65536},
      {"first handle at 0", 65536, {{'a', 1000, 0}}, {0 | U, 1000, 65536 | U}, 64536},
      {"no room", 1000, {{'a', 1001, kNone}}, {0, 1000 | U}, 1000},
      {"slack below 129 taken whole", 1100, {{'a', 1000, 0}}, {0 | U, 1100 | U}, 0},
      {"129 bytes more are split off", 1129, {{'a', 1000, 0}}, {0 | U, 1000, 1129 | U}, 129},
      {"the whole segment is freed with its slack",
       1100,
       {{'a', 1000, 0}, {'f', 0, 1000}},
       {0, 1100 | U},
       1100},
      {"merge on both sides",
       10000,
       {{'a', 1000, 0},
        {'a', 1000, 1000},
        {'a', 1000, 2000},
        {'f', 0, 1000},
        {'f', 2000, 1000},
        {'f', 1000, 1000}},
       {0, 10000 | U},
       10000},
      {"merge with the free segment before only",
       10000,
       {{'a', 1000, 0}, {'a', 1000, 1000}, {'a', 1000, 2000}, {'f', 0, 1000}, {'f', 1000, 1000}},
       {0, 2000 | U, 3000, 10000 | U},
       7000},
      {"a freed hole is reused when the search start comes back to it",
       10000,
       {{'a', 1000, 0}, {'a', 1000, 1000}, {'f', 0, 1000}, {'a', 500, 0}},
       {0 | U, 500, 1000 | U, 2000, 10000 | U},
       8000},
      {"the search start passes holes that were too small",
       10000,
       {{'a', 100, 0}, {'a', 1000, 100}, {'f', 0, 100}, {'a', 5000, 1100}, {'a', 50, 6100}},
       {0, 100 | U, 1100 | U, 6100 | U, 6150, 10000 | U},
       3850},
      {"the end moves down to the last segment in use",
       65536,
       {{'a', 1000, 0}, {'e', 10, 0}},
       {0 | U, 1000, 1001 | U},
       1},
      {"and up again",
       65536,
       {{'a', 1000, 0}, {'e', 10, 0}, {'e', 5000, 0}},
       {0 | U, 1000, 5000 | U},
       4000},
      {"a used last segment keeps its length when the end grows",
       1050,
       {{'a', 1000, 0}, {'e', 2000, 0}},
       {0 | U, 1050, 2000 | U},
       950},
      {"and its slack is freed with it",
       1050,
       {{'a', 1000, 0}, {'e', 2000, 0}, {'e', 10, 0}, {'f', 0, 1000}},
       {0, 1051 | U},
       1051},
      {"a release without checks", 10000, {{'a', 700, 0}, {'r', 0, 0}}, {0, 10000 | U}, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunProcess([&] {
                SwapMap map(handles);
                ASSERT_TRUE(map.New(c.limit));
                for (const Op& op : c.ops) {
                  switch (op.kind) {
                    case 'a':
                      EXPECT_EQ(map.Alloc(op.a), op.b) << "alloc " << op.a;
                      break;
                    case 'f':
                      // The size is the one requested, not the segment's length, so a segment of
                      // 1050 is freed with 1000. The 1 is just a handle number for the error
                      // report.
                      map.Free(1, op.a, op.b);
                      break;
                    case 'e':
                      map.SetEnd(op.a);
                      break;
                    case 'r':
                      // Release takes only the location and compares no size.
                      EXPECT_TRUE(map.Release(op.a));
                      break;
                  }
                }
                EXPECT_EQ(map.Boundaries(), c.boundaries);
                EXPECT_EQ(map.FreeFigure(), c.free_figure);
                EXPECT_EQ(map.nesting(), 0);
                map.Drop();
              }),
              0)
        << out;
  }
}

TEST_F(SwapMapTest, TheMapGrowsBy512EntriesAndShrinksBack) {
  EXPECT_EQ(RunProcess([&] {
              SwapMap map(handles);
              ASSERT_TRUE(map.New(1 << 30));
              EXPECT_TRUE(handles.Entry(map.handle()).has(kHandleFixed));
              // 512 entries of 4 bytes each.
              EXPECT_EQ(handles.Entry(map.handle()).size(), 2048u);
              // each allocation adds a boundary; the map grows before it is within 64 of full
              for (uint32_t i = 0; i < 600; ++i) ASSERT_EQ(map.Alloc(1000), i * 1000);
              // 600 used segments, the free rest and the end.
              EXPECT_EQ(map.boundaries(), 602);
              EXPECT_EQ(map.capacity(), 1024);
              EXPECT_EQ(handles.Entry(map.handle()).size(), 4096u);
              EXPECT_FALSE(handles.HandleIsOpen(map.handle()));
              // freeing every other one keeps the boundaries; freeing the rest merges them
              for (uint32_t i = 0; i < 600; i += 2) map.Free(1, i * 1000, 1000);
              EXPECT_EQ(map.capacity(), 1024);
              // Now each free joins the segments on both sides and removes two boundaries: 300 * 2
              // = 600, which leaves the start and the end. The capacity goes back to 512 entries.
              for (uint32_t i = 1; i < 600; i += 2) map.Free(1, i * 1000, 1000);
              EXPECT_EQ(map.Boundaries(), (std::vector<uint32_t>{0, (1u << 30) | U}));
              EXPECT_EQ(map.capacity(), 512);
              EXPECT_EQ(handles.Entry(map.handle()).size(), 2048u);
              map.Drop();
              EXPECT_FALSE(map.exists());
            }),
            0);
}

// Without a map these calls answer with kNone, 0 and false, while Free ends the program, as the
// next test shows.
TEST_F(SwapMapTest, WithoutAMapNothingIsHandedOut) {
  EXPECT_EQ(RunProcess([&] {
              SwapMap map(handles);
              EXPECT_EQ(map.Alloc(10), kNone);
              EXPECT_EQ(map.FreeFigure(), 0u);
              EXPECT_FALSE(map.Release(0));
            }),
            0);
}

TEST_F(SwapMapTest, FreeingWhatIsNotThereIsFatal) {
  // Both size cases sit just outside the allowed range: 101 is one more than the segment's 100
  // bytes, and 300 - 171 = 129 is one more than the slack a segment may have.
  const struct {
    std::string name;
    std::vector<Op> ops;  // allocations before the bad free
    uint32_t location, size;
    std::string message;
  } cases[] = {
      {"no map", {}, 0, 0, "Attempt to free a swapblock with no swapmap"},
      {"missing", {{'a', 100, 0}}, 50, 100, "Attempt to free a missing swapblock"},
      {"a free segment", {{'a', 100, 0}}, 100, 100, "Attempt to free a missing swapblock"},
      {"too short",
       {{'a', 100, 0}},
       0,
       101,
       "Swapblock size does not match handle size in SwapFree"},
      {"too long",
       {{'a', 300, 0}},
       0,
       171,
       "Swapblock size does not match handle size in SwapFree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The console text builds up over the cases, and some share a message, so an earlier report
    // could otherwise satisfy the search below.
    out.clear();
    EXPECT_EQ(RunProcess([&] {
                SwapMap map(handles);
                // The case's name decides whether a map is made, so renaming that case changes
                // what it tests.
                if (c.name != "no map") {
                  ASSERT_TRUE(map.New(10000));
                }
                for (const Op& op : c.ops) map.Alloc(op.a);
                // The 7 must come back in the report as the handle number.
                map.Free(7, c.location, c.size);
                ADD_FAILURE() << "not reached";
              }),
              1);
    EXPECT_NE(out.find(" 7 <- Handle\r\n\r\n    " + c.message + "\r\n"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kesto::testing
