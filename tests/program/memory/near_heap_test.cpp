// The near heap: first fit with splitting, merging and the top given back, the reserve
// below the stack, ownership trees, trim, copy, and the fatal reports.
#include <gtest/gtest.h>

#include <vector>

#include "memory_test_support.h"

namespace kesto::testing {
namespace {

// Runs each scenario as the body of a simulated DOS process and compares addresses, head words,
// counters and console text with values worked out by hand. RunProcess places the data segment,
// resets the heap and starts the handle manager before the body, then ends the handle manager
// after it. A body that returns gives exit code 0, and a fatal report gives 1. A block's 10-byte
// head lies just below its address, and the sums in the tests depend on that. Many tests end by
// freeing what they made and expecting the top back at the base, so a leaked block shows up as a
// raised top.
class NearHeapTest : public MemoryTest {
 protected:
  // Used on the head of a free block: the word at +0 is 0 when no other free block follows, and
  // the one at +2 is its data bytes without the head.
  uint16_t Word(uint16_t at) { return data.Read16(at); }
};

// The remainder of a split needs a 10-byte head and 8 bytes of data, hence 18. A request of 81
// rounds to 82, leaves 18 and splits; 83 rounds to 84, leaves 16, and the caller gets all 100
// bytes.
TEST_F(NearHeapTest, SplitsOnlyWhenEighteenBytesWouldBeLeft) {
  struct Case {
    uint16_t request_bytes;  // kind 6 elements
    uint16_t capacity;       // of the block taken from a free block of 100 bytes
    bool free_block_left;
  };
  // 82 bytes leave exactly 18 (split), 84 leave 16 (taken whole); counts round up to even
  const Case cases[] = {
      {82, 82, true}, {81, 82, true}, {83, 100, false}, {84, 100, false}, {40, 40, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(RunProcess([&] {
                const uint16_t a = heap.NearAlloc(kKindBytes, 100);
                // Keeps a away from the top. Without it, freeing a would lower the top and leave
                // nothing on the free list to fit into.
                const uint16_t fence = heap.NearAlloc(kKindBytes, 2);
                heap.NearFree(a);
                const uint16_t b = heap.NearAlloc(kKindBytes, c.request_bytes);
                EXPECT_EQ(b, a) << c.request_bytes;
                EXPECT_EQ(heap.Capacity(b), c.capacity) << c.request_bytes;
                EXPECT_EQ(heap.free_list() != 0, c.free_block_left) << c.request_bytes;
                if (c.free_block_left) {
                  // The remainder's head starts right behind b's data. For a request of 40 its
                  // size word is 100 - 40 - 10 = 50.
                  EXPECT_EQ(heap.free_list(), b + heap.Capacity(b));
                  EXPECT_EQ(Word(heap.free_list() + 2), 100 - heap.Capacity(b) - 10);
                }
                // The count stays as requested, 81 for instance, even where the capacity was
                // rounded up or covers the whole 100 bytes.
                EXPECT_EQ(heap.Count(b), c.request_bytes);
                EXPECT_EQ(heap.Flags(b), kNearHeapBlock);
                heap.NearFree(b);
                heap.NearFree(fence);
                EXPECT_EQ(heap.heap_top(), heap.heap_base());
              }),
              0);
  }
}

TEST_F(NearHeapTest, FreeingMergesNeighboursAndLowersTheTop) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t base_free = heap.NearFreeBytes();
              const uint16_t a = heap.NearAlloc(kKindText, 20);
              const uint16_t b = heap.NearAlloc(kKindShort, 15);  // 30 bytes
              const uint16_t c = heap.NearAlloc(kKindLong, 3);    // 12 bytes
              EXPECT_EQ(b, a + 20 + 10);
              // Heads are paid for as well: 20 + 10, 30 + 10 and 12 + 10 make 92 bytes.
              EXPECT_EQ(heap.NearFreeBytes(), base_free - (30 + 40 + 22));
              // Freed in this order, a has to merge with a free block that lies above it.
              heap.NearFree(b);
              heap.NearFree(a);
              // one free block over both, head at a's head
              EXPECT_EQ(heap.free_list(), a - 10);
              EXPECT_EQ(Word(a - 10), 0);
              EXPECT_EQ(Word(a - 10 + 2), 20 + 10 + 30);
              const uint16_t free_before = heap.NearFreeBytes();
              heap.NearFree(c);
              // The free figure covers only the space above the top, so the 60 bytes on the free
              // list were not in it. Freeing c, the topmost block, gives back its own 22 bytes and
              // the merged block's 70 at once.
              EXPECT_EQ(heap.NearFreeBytes(), free_before + 12 + 10 + 60 + 10);
              EXPECT_EQ(heap.free_list(), 0);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
              // The high water mark stays at the end of c after the top has come down.
              EXPECT_EQ(heap.high_water(), c + 12);
            }),
            0);
}

TEST_F(NearHeapTest, GrowthStopsAtTheReserveBelowTheStack) {
  // 8 KB near segment: room is 8192 - heap start - 512
  EXPECT_EQ(RunProcess(
                [&] {
                  const uint16_t room = heap.NearFreeBytes();
                  EXPECT_EQ(room, 8192 - data_layout::kHeapStart - 512);
                  // the request is measured against the reserve, its head is not
                  EXPECT_EQ(heap.NearAlloc(kKindBytes, room + 1), 0);
                  const uint16_t block = heap.NearAlloc(kKindBytes, room);
                  EXPECT_NE(block, 0);
                  // The head has pushed the top 10 bytes into the reserve, so the figure must stop
                  // at 0; a plain 16-bit subtraction would give 65526.
                  EXPECT_EQ(heap.NearFreeBytes(), 0);
                  EXPECT_EQ(heap.NearAlloc(kKindBytes, 1), 0);
                  // sizes that overflow 16 bits are refused, not wrapped
                  heap.NearFree(block);
                  EXPECT_EQ(heap.NearAlloc(kKindPalette256, 100), 0);
                  // 65520 fits in 16 bits by itself but not once a heap address is added. Such a
                  // size gives 0 even from NearAllocZero, which ends the program when an ordinary
                  // size finds no room.
                  EXPECT_EQ(heap.NearAllocZero(kKindBytes, 0xFFF0), 0);
                },
                0, 8192),
            0);
}

TEST_F(NearHeapTest, NearAllocZeroOutOfRoomIsFatal) {
  EXPECT_EQ(RunProcess(
                [&] {
                  // 7200 bytes is a valid size, but more than an 8 KB segment has left after the
                  // heap start and the 512-byte reserve. The call must not return, so callers need
                  // no check for 0 here.
                  heap.NearAllocZero(kKindBytes, 7200);
                  ADD_FAILURE() << "returned";
                },
                0, 8192),
            1);
  EXPECT_EQ(out,
            "Out of near memory (you should never see this message),\r\nPlease Contact Orvik "
            "Software to report this problem\r\n");
  EXPECT_EQ(screen_restores, 1);
}

TEST_F(NearHeapTest, FatalByteBufferReportsRequestAndFreeBytes) {
  EXPECT_EQ(RunProcess(
                [&] {
                  heap.FatalByteBuffer(9000);
                  ADD_FAILURE() << "returned";
                },
                0, 8192),
            1);
  // The heap is still empty, so the free bytes reported are the full room up to the reserve.
  EXPECT_EQ(out, "Near Memory allocation overflow, 9000 bytes requested,  " +
                     std::to_string(8192 - data_layout::kHeapStart - 512) + " bytes free\r\n\r\n");
}

TEST_F(NearHeapTest, DoubleFreeIsFatal) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t a = heap.NearAlloc(kKindText, 8);
              // Holds the top up, so that a stays inside the heap as a free block and the second
              // free meets its head there.
              heap.NearAlloc(kKindText, 8);
              heap.NearFree(a);
              heap.NearFree(a);
              ADD_FAILURE() << "returned";
            }),
            1);
  EXPECT_EQ(out, "Near memory block head corrupted\r\n");
}

// Builds a list holding a text and an inner list, which holds a handle list with two handles. One
// release of the outer list has to reach all three levels.
TEST_F(NearHeapTest, FreeingAListFreesTheWholeTreeButNotBorrowedEntries) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t borrowed = heap.NearAlloc(kKindText, 4);
              const uint16_t list = heap.NearAllocZero(kKindOwnedList, 4);
              const uint16_t inner = heap.NearAllocZero(kKindOwnedList, 1);
              const uint16_t handle_list = heap.NearAllocZero(kKindHandleList, 2);
              data.Write16(handle_list, handles.HandleAllocSized(100));
              data.Write16(handle_list + 2, handles.HandleAllocSized(200));
              data.Write16(inner, handle_list);
              data.Write16(list, heap.NearAllocZero(kKindText, 10));
              data.Write16(list + 2, inner);
              // The third entry holds the borrowed mark instead of a block address, and the fourth
              // is still 0 from the zeroed allocation. The release has to pass over both.
              data.Write16(list + 4, kNearBorrowed);
              EXPECT_EQ(handles.handle_count(), 2);
              // NearReleaseHeld clears the variable it is given, so it works on a copy of the
              // address.
              uint16_t var = list;
              heap.NearReleaseHeld(var);
              EXPECT_EQ(var, 0);
              EXPECT_EQ(handles.handle_count(), 0);
              EXPECT_TRUE(heap.IsBlock(borrowed));
              heap.NearFree(borrowed);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
              EXPECT_EQ(heap.free_list(), 0);
              // releasing a borrowed pointer does nothing
              uint16_t mark = kNearBorrowed;
              heap.NearReleaseHeld(mark);
              EXPECT_EQ(mark, 0);
            }),
            0);
}

// Ownership here depends on the kind: an image record has a handle at +0 and a near palette at
// +14, a font has handles at +0 and +2. Freeing the two records must bring three handles down to
// 0, and a palette left behind would keep the top above the base.
TEST_F(NearHeapTest, ImageRecordOwnsItsHandleAndItsPalette) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t record = heap.NearAllocZero(kKindImage, 1);
              data.Write16(record, handles.HandleAllocSized(64));
              data.Write16(record + 14, heap.NearAllocZero(kKindPalette16, 1));
              const uint16_t font = heap.NearAllocZero(kKindFont, 1);
              data.Write16(font, handles.HandleAllocSized(8));
              data.Write16(font + 2, handles.HandleAllocSized(8));
              heap.NearFree(record);
              heap.NearFree(font);
              EXPECT_EQ(handles.handle_count(), 0);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
            }),
            0);
}

TEST_F(NearHeapTest, ResizeMovesDataAndKeepsOwnership) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t a = heap.NearAllocZero(kKindShort, 4);
              // Blocks a from growing where it is: 50 elements need 100 bytes, and a has 8 with
              // this block right behind it.
              const uint16_t fence = heap.NearAlloc(kKindBytes, 2);
              for (uint16_t i = 0; i < 4; ++i) data.Write16(a + 2 * i, 0x1110 + i);
              const uint16_t grown = heap.NearResize(a, 50);
              EXPECT_NE(grown, a);  // a's place is too small
              EXPECT_EQ(heap.Count(grown), 50);
              EXPECT_EQ(heap.Capacity(grown), 100);
              // The ownership flag has to move with the data; a block that lost it would no longer
              // free what its entries refer to.
              EXPECT_TRUE(heap.OwnsContents(grown));
              for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(data.Read16(grown + 2 * i), 0x1110 + i);
              // shrinking slides it into the first free block, which is a's old place
              const uint16_t shrunk = heap.NearResize(grown, 3);
              EXPECT_EQ(shrunk, a);
              for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(data.Read16(shrunk + 2 * i), 0x1110 + i);
              heap.NearFree(shrunk);
              heap.NearFree(fence);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
            }),
            0);
}

TEST_F(NearHeapTest, ResizeInPlaceLeavesTheSegmentAsFreeingAndAllocatingAgain) {
  // Each case: the blocks made (kind 6 counts, 0 = freed again), the one resized and its new
  // count. Resizing a block that stays where it is must leave every byte of the segment as
  // freeing it and allocating the new size would.
  struct Case {
    std::vector<uint16_t> counts;
    // One flag for each count. All blocks are allocated before the first is freed, so the holes
    // lie between blocks whose addresses are already settled.
    std::vector<bool> freed;
    // Index into counts of the block to resize.
    size_t resized;
    uint16_t new_count;
  };
  // Freeing 30 bytes next to a block of 20 gives 20 + 10 + 30 = 60. Resizing to 30 leaves 30,
  // which splits into a head and 20 bytes; resizing to 70 does not fit and must move. With a
  // neighbour of 10 the joined space is 40, and 26 leaves 14, so the block is taken whole.
  const Case cases[] = {
      {{20, 30}, {false, false}, 1, 30},                     // at the top, same size
      {{20, 30}, {false, false}, 1, 7},                      // at the top, smaller
      {{20, 30, 4}, {false, false, false}, 1, 16},           // in the middle, taken back whole
      {{20, 30, 4}, {false, false, false}, 1, 30},           // in the middle, same size
      {{20, 30, 4}, {true, false, false}, 1, 30},            // a free block below it, merged
      {{40, 30, 4, 6}, {false, false, true, false}, 1, 28},  // a free block after it
      {{8, 2, 30, 4}, {true, false, false, false}, 2, 29},   // a free block below, too small
      {{40, 4}, {false, false}, 0, 10},                      // in the middle, split
      {{20, 30, 4}, {false, true, false}, 0, 30},            // merged with the next, split
      {{20, 30, 4}, {false, true, false}, 0, 12},            // merged, smaller, split
      {{20, 10, 4}, {false, true, false}, 0, 26},            // merged, taken whole
      {{20, 30, 4}, {false, true, false}, 0, 70},            // merged, still too small
      {{30, 2, 10, 4}, {true, false, false, false}, 2, 20},  // a free block below that fits
      {{20, 30}, {false, true}, 0, 20},                      // the next was given to the top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProcess([&] {
                std::vector<uint16_t> blocks;
                for (uint16_t n : c.counts) blocks.push_back(heap.NearAlloc(kKindBytes, n));
                for (size_t i = 0; i < blocks.size(); ++i) {
                  if (c.freed[i]) heap.NearFree(blocks[i]);
                }
                const uint16_t block = blocks[c.resized];
                std::vector<uint8_t> before(0x10000), resized(0x10000), again(0x10000);
                data.ReadBlock(0, before);
                const uint16_t result = heap.NearResize(block, c.new_count);
                data.ReadBlock(0, resized);
                // Puts the segment back as it was before the resize. The test relies on this
                // rewinding the heap too, so the free list and the top must live in the segment's
                // bytes.
                data.WriteBlock(0, before);
                heap.NearFree(block);
                const uint16_t reference = heap.NearAlloc(kKindBytes, c.new_count);
                data.ReadBlock(0, again);
                // Freeing and allocating again decides what is expected. If the block comes back
                // at the same address, all 64 KB must match, including what lies in free space;
                // otherwise the resize only has to give a different address.
                if (reference == block) {
                  EXPECT_EQ(result, block);
                  EXPECT_TRUE(resized == again) << "case " << c.resized << " " << c.new_count;
                } else {
                  EXPECT_NE(result, block);
                }
              }),
              0);
  }
}

TEST_F(NearHeapTest, TrimShrinksEveryOwnedBlockOfTheTree) {
  EXPECT_EQ(RunProcess([&] {
              uint16_t list = heap.NearAllocZero(kKindOwnedList, 40);
              const uint16_t text = heap.NearAllocZero(kKindText, 200);
              data.WriteString(text, "kesto");
              // Six elements are the five letters and the closing zero. The lower counts are what
              // trimming shrinks to: 6 bytes for the text and one 2-byte entry for the list.
              heap.SetCount(text, 6);
              heap.SetCount(list, 1);
              data.Write16(list, text);
              heap.NearTrimHeld(list);
              EXPECT_EQ(heap.Capacity(list), 2);
              // Trimming may move the text and then stores its new address in the list, so the old
              // variable can't be used any more.
              const uint16_t trimmed = data.Read16(list);
              EXPECT_EQ(heap.Capacity(trimmed), 6);
              EXPECT_EQ(data.ReadString(trimmed), "kesto");
              heap.NearReleaseHeld(list);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
            }),
            0);
}

// Copying a handle list opens each handle and stores its far address, 4 bytes an entry where the
// source has 2. The copy doesn't own the handles.
TEST_F(NearHeapTest, CopyOfAHandleListHoldsOpenAddressesAndBorrows) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t list = heap.NearAllocZero(kKindHandleList, 2);
              const uint16_t h1 = handles.HandleAllocSized(32);
              const uint16_t h2 = handles.HandleAllocSized(48);
              data.Write16(list, h1);
              data.Write16(list + 2, h2);
              uint16_t copy = 0;
              heap.NearCopyHeld(copy, list);
              EXPECT_EQ(heap.Kind(copy), kKindFarAddressList);
              EXPECT_EQ(heap.Count(copy), 2);
              EXPECT_FALSE(heap.OwnsContents(copy));
              EXPECT_EQ(data.ReadFarPtr(copy), handles.Entry(h1).address());
              EXPECT_EQ(data.ReadFarPtr(copy + 4), handles.Entry(h2).address());
              EXPECT_EQ(handles.HandleIsOpen(h1), 1);
              EXPECT_TRUE(handles.Entry(h2).has(kHandleModified));
              // Releasing the copy neither closes nor frees the handles. They stay open until
              // NearUnlock is called on the source list, so a copy needs that second step.
              heap.NearReleaseHeld(copy);
              EXPECT_EQ(handles.HandleIsOpen(h1), 1);
              EXPECT_EQ(handles.handle_count(), 2);
              heap.NearUnlock(list);
              EXPECT_EQ(handles.HandleIsOpen(h1), 0);
              EXPECT_EQ(handles.HandleIsOpen(h2), 0);
              // plain kinds copy element for element
              const uint16_t text = heap.NearAllocZero(kKindText, 6);
              data.WriteString(text, "hello");
              heap.NearCopyHeld(copy, text);
              EXPECT_EQ(heap.Kind(copy), kKindText);
              EXPECT_EQ(data.ReadString(copy), "hello");
              heap.NearReleaseHeld(copy);
              heap.NearFree(text);
              heap.NearFree(list);
              EXPECT_EQ(handles.handle_count(), 0);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
            }),
            0);
}

// The source takes 20,000 * 2 = 40,000 bytes, the copy would take 80,000. Cut to 16 bits that is
// 14,464, which would pass for an ordinary request, so the size must be checked before it is
// narrowed.
TEST_F(NearHeapTest, CopyLargerThanAnyHeapGivesNothing) {
  EXPECT_EQ(RunProcess([&] {
              // 20,000 handles fit as a list; their far addresses (80,000 bytes) never do
              const uint16_t list = heap.NearAllocZero(kKindHandleList, 20000);
              ASSERT_NE(list, 0);
              uint16_t copy = 0;
              EXPECT_EQ(heap.NearCopyHeld(copy, list), 0);
              EXPECT_EQ(copy, 0);
              heap.NearFree(list);
              EXPECT_EQ(heap.heap_top(), heap.heap_base());
            }),
            0);
}

}  // namespace
}  // namespace kesto::testing
