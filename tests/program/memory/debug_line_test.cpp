// The two debug rows: the statement cut and padded to the screen width, the memory figures.
#include "memory/debug_line.h"

#include <gtest/gtest.h>

#include "memory_test_support.h"

namespace kesto::testing {
namespace {

TEST(DebugLine, StatementRowStopsAtTheLineEndAndExpandsTabs) {
  struct Case {
    std::string_view statement;
    uint16_t columns;
    std::string row;
  };
  // Tab stops lie 8 columns apart: in "a\tb" the b lands in column 8, and 3 spaces then fill the
  // row to 12. A line end stops the row, which is still padded.
  const Case cases[] = {
      {"pload castle 1\r\npfade 1", 20, "pload castle 1      "},
      {"a\tb", 12, "a       b   "},
      {"\tx\n", 10, "        x "},
      {"0123456789abcdef", 10, "0123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugStatementRow(c.statement, c.columns), c.row);
}

TEST(DebugLine, MemoryRowIsExactlyTheScreenWidth) {
  // 3 MB + 5 bytes shows as 3072K because the odd bytes are dropped. 0x9000 paragraphs are 589824
  // bytes, shown as 576K.
  const MemoryFigures f{12, 3 * 1024 * 1024 + 5, 31000, 0x9000};
  const std::string row80 = DebugMemoryRow(f, 80);
  // Both halves are 20 characters, so 80 columns leave a gap of 40 and 40 columns leave none.
  EXPECT_EQ(row80, "HAN:  12  X+E: 3072K" + std::string(40, ' ') + " NEAR:31000 FAR:576K");
  EXPECT_EQ(DebugMemoryRow(f, 40), "HAN:  12  X+E: 3072K NEAR:31000 FAR:576K");
}

class DebugFiguresTest : public MemoryTest {};

TEST_F(DebugFiguresTest, FiguresFollowTheMemoryManager) {
  EXPECT_EQ(RunProcess([&] {
              const MemoryFigures before = CurrentMemoryFigures(handles, heap);
              EXPECT_EQ(before.handle_count, 0);
              EXPECT_EQ(before.swap_free_bytes, 0u);  // no swap stores
              handles.HandleOpen(handles.HandleAllocSized(16000));
              heap.NearAlloc(kKindBytes, 100);
              const MemoryFigures after = CurrentMemoryFigures(handles, heap);
              EXPECT_EQ(after.handle_count, 1);
              // A near block of 100 bytes costs 110, so 10 bytes go on overhead.
              EXPECT_EQ(after.near_free_bytes, before.near_free_bytes - 110);
              // 16000 bytes take 1000 paragraphs plus 1 for the header. The handle table holds
              // entries 0 and 1 at 32 bytes each, 4 paragraphs plus 1 header, giving 1006.
              EXPECT_EQ(after.far_largest_paragraphs,
                        before.far_largest_paragraphs - 1006);  // two blocks and their headers
            }),
            0);
}

}  // namespace
}  // namespace kesto::testing
