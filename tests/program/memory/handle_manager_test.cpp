// The handle manager on a DOS process: the table, open/close/touch, fill, mapping onto a file
// (bottom-up rows, packed data), attached chains, eviction and reload, compaction, resizing,
// the end of the memory manager and the fatal reports.
#include <gtest/gtest.h>

#include <numeric>

#include "memory/packing.h"
#include "memory_test_support.h"

namespace kesto::testing {
namespace {

// Fills the fake file with a pattern that also changes from one 256-byte page to the next: byte 0
// is 0 and byte 256 is 1. Data read from an offset that is wrong by a whole page therefore fails
// the comparison.
class HandleManagerTest : public MemoryTest {
 protected:
  HandleManagerTest() {
    files.bytes.resize(8192);
    for (size_t i = 0; i < files.bytes.size(); ++i) files.bytes[i] = uint8_t(i * 7 + i / 256);
  }
  // Gives the expected contents of a mapped range. from + count must stay within the file's
  // current size, since the iterators are not checked.
  std::vector<uint8_t> FileBytes(size_t from, size_t count) {
    return std::vector<uint8_t>(files.bytes.begin() + from, files.bytes.begin() + from + count);
  }
};

TEST_F(HandleManagerTest, FreshHandleOpensZeroedAndFillRepeatsTheWord) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = handles.HandleAllocSized(5);
              // The odd size makes the later word fill end in the middle of a word.
              EXPECT_EQ(handles.Entry(h).store(), StoreId::kNoDev);
              EXPECT_EQ(handles.Entry(h).location(), kNoLocation);
              EXPECT_FALSE(handles.Entry(h).resident());
              pc::FarPtr p = handles.HandleOpen(h);
              EXPECT_EQ(p.off, 0);
              EXPECT_EQ(ReadBytes(p, 5), std::vector<uint8_t>(5, 0));
              // Filling leaves the handle closed and without memory; the pattern is produced by
              // the next open. The word goes in low byte first and is cut at 5 bytes: 34 12 34 12
              // 34.
              handles.HandleFill(h, 0x1234);
              EXPECT_FALSE(handles.Entry(h).resident());
              EXPECT_EQ(handles.HandleIsOpen(h), 0);
              p = handles.HandleOpen(h);
              EXPECT_EQ(ReadBytes(p, 5), (std::vector<uint8_t>{0x34, 0x12, 0x34, 0x12, 0x34}));
              // open is a flag: two opens, one close
              EXPECT_EQ(handles.HandleOpen(h), p);
              handles.HandleClose(h);
              EXPECT_EQ(handles.HandleIsOpen(h), 0);
            }),
            0);
}

TEST_F(HandleManagerTest, TableShrinksFromTheTopAndReusesFreedEntries) {
  EXPECT_EQ(RunProcess([&] {
              for (int i = 1; i <= 5; ++i) EXPECT_EQ(handles.HandleAllocSized(16), i);
              // HandleFree returns the resulting handle count. Freeing the top entry lowers it
              // from 5 to 4, while freeing entry 2 leaves a hole, so the count stays at 4 and the
              // hint points at the hole.
              EXPECT_EQ(handles.HandleFree(5), 4);
              EXPECT_EQ(handles.HandleFree(2), 4);
              EXPECT_EQ(handles.next_free_hint(), 2);
              EXPECT_EQ(handles.HandleAllocSized(16), 2);
              // a group needs consecutive entries: the run at the end grows the table
              EXPECT_EQ(handles.HandleAlloc(3, 0), 5);
              EXPECT_EQ(handles.handle_count(), 7);
              // Each entry of a group except its last carries the flag, which is how freeing the
              // first one finds where the group ends.
              EXPECT_TRUE(handles.Entry(5).has(kHandleGroupContinues));
              EXPECT_TRUE(handles.Entry(6).has(kHandleGroupContinues));
              EXPECT_FALSE(handles.Entry(7).has(kHandleGroupContinues));
              EXPECT_EQ(handles.HandleFree(5), 4);  // the whole group
              // pages of 256 entries, each as long as the entries it holds
              for (int i = 5; i <= 300; ++i) handles.HandleAllocSized(1);
              // Entries take 32 bytes. Page 0 holds entries 0 to 255 in 512 paragraphs; page 1
              // holds 256 to 300, which is 45 entries or 90 paragraphs.
              EXPECT_EQ(arena.SizeOf(handles.page_segment(0)), 256 * 32 / 16);
              EXPECT_EQ(arena.SizeOf(handles.page_segment(1)), (300 - 256 + 1) * 32 / 16);
              // Freeing from the top down lets the table shrink step by step. With 3 handles left,
              // page 1 is given back and page 0 keeps entries 0 to 3, which is 8 paragraphs.
              for (int i = 300; i >= 4; --i) handles.HandleFree(static_cast<uint16_t>(i));
              EXPECT_EQ(handles.handle_count(), 3);
              EXPECT_EQ(handles.page_segment(1), 0);
              EXPECT_EQ(arena.SizeOf(handles.page_segment(0)), 4 * 32 / 16);
            }),
            0);
}

// A failed check of each operation, with 40 handles of which 12 is unused and 40 is empty.
struct FatalCase {
  const char* message;
  // A plain function pointer is enough because the lambdas in the table capture nothing; the
  // manager is passed in.
  void (*call)(HandleManager&);
  // The handle number that the report has to print, the same one that the call uses.
  uint16_t value;
};
const FatalCase kFatalCases[] = {
    {"Attempt to open an unused handle", [](HandleManager& h) { h.HandleOpen(12); }, 12},
    {"Attempt to open an invalid handle", [](HandleManager& h) { h.HandleOpen(0); }, 0},
    {"Attempt to open an invalid handle", [](HandleManager& h) { h.HandleOpen(41); }, 41},
    {"Attempt to open a zero size handle", [](HandleManager& h) { h.HandleOpen(40); }, 40},
    {"Attempt to close an invalid handle", [](HandleManager& h) { h.HandleClose(41); }, 41},
    {"Attempt to close an free handle", [](HandleManager& h) { h.HandleClose(12); }, 12},
    {"Attempt to free an unused handle", [](HandleManager& h) { h.HandleFree(12); }, 12},
    {"Attempt to touch an invalid handle", [](HandleManager& h) { h.HandleTouch(0); }, 0},
    {"Attempt to resize an invalid handle", [](HandleManager& h) { h.HandleResize(50, 1); }, 50},
    {"Attempt to set a flag for an unused handle", [](HandleManager& h) { h.HandleSetFixed(12); },
     12},
};

// The parameter is an index into kFatalCases, so the rows can keep their function pointers and
// need no printing support from the test framework.
class HandleFatalTest : public HandleManagerTest, public ::testing::WithParamInterface<int> {};

TEST_P(HandleFatalTest, FailedCheckEndsWithTheMemoryManagerReport) {
  const FatalCase& c = kFatalCases[GetParam()];
  EXPECT_EQ(RunProcess([&] {
              // Handles 1 to 39 get 8 bytes and 40 gets none. Freeing 12 leaves a hole below the
              // top, so the count in the report is still 40, and 41 and 50 lie beyond the table.
              for (int i = 1; i < 40; ++i) handles.HandleAllocSized(8);
              handles.HandleAllocSized(0);
              handles.HandleFree(12);
              c.call(handles);
              // Reached only if the failed check comes back to its caller; it has to end the
              // process with exit code 1 instead.
              ADD_FAILURE() << "returned";
            }),
            1);
  EXPECT_EQ(out, "Memory Manager Error, 40 handle(s), " + std::to_string(c.value) +
                     " <- Handle\r\n\r\n    " + c.message + "\r\n");
  EXPECT_EQ(screen_restores, 1);
}

// The end of Range is exclusive and taken from the table, so a new row is run without a change
// here.
INSTANTIATE_TEST_SUITE_P(Checks, HandleFatalTest,
                         ::testing::Range(0, static_cast<int>(std::size(kFatalCases))));

TEST_F(HandleManagerTest, MappedHandleIsDroppedUnderPressureAndReadAgain) {
  EXPECT_EQ(RunProcess(
                [&] {
                  // The arena has 0x300 paragraphs, 12288 bytes. The two handles need 4096 + 10240
                  // = 14336, so they can't be resident together and opening one pushes the other
                  // out.
                  const uint16_t mapped = handles.HandleAllocSized(4096);
                  handles.HandleMap(mapped, FakeFiles::kFile, 1000);
                  // Mapping takes a use of the file and freeing the handle gives it back, so the
                  // count of users shows whether a mapping is still held.
                  EXPECT_EQ(files.users, 1);
                  EXPECT_EQ(files.reads, 0);  // nothing is read before the first open
                  EXPECT_EQ(ReadBytes(handles.HandleOpen(mapped), 4096), FileBytes(1000, 4096));
                  // Only a closed block can be evicted. It was closed without being touched, so
                  // the file still holds the same data and the memory can simply be dropped.
                  handles.HandleClose(mapped);
                  const uint16_t big = handles.HandleAllocSized(10240);
                  handles.HandleOpen(big);
                  EXPECT_FALSE(handles.Entry(mapped).resident());
                  handles.HandleClose(big);
                  EXPECT_EQ(ReadBytes(handles.HandleOpen(mapped), 4096), FileBytes(1000, 4096));
                  // One read for the first open and one for the reload after eviction.
                  EXPECT_EQ(files.reads, 2);
                  EXPECT_FALSE(handles.Entry(big).resident());
                  handles.HandleFree(mapped);
                  EXPECT_EQ(files.users, 0);
                },
                0x300),
            0);
}

TEST_F(HandleManagerTest, ModifiedDataThatNoStoreTakesEndsInTheAllocationReport) {
  EXPECT_EQ(RunProcess(
                [&] {
                  const uint16_t mapped = handles.HandleAllocSized(4096);
                  handles.HandleMap(mapped, FakeFiles::kFile, 0);
                  handles.HandleOpen(mapped);
                  // Same sizes and arena as in the test before, but now the block is marked as
                  // modified. The file no longer matches it, so the mapping is given up and the
                  // block can't be dropped and read again.
                  handles.HandleTouchClose(mapped);
                  EXPECT_EQ(files.users, 0);  // the memory copy is the only one now
                  EXPECT_EQ(handles.Entry(mapped).store(), StoreId::kMem);
                  // The allocation itself succeeds, since a sized handle gets memory only when
                  // opened. The open then finds no room and ends the process, with both handles
                  // counted in the report.
                  handles.HandleOpen(handles.HandleAllocSized(10240));
                  ADD_FAILURE() << "returned";
                },
                0x300),
            1);
  EXPECT_EQ(out,
            "Memory Manager Error, 2 handle(s), 10240 Bytes\r\n\r\n    Not enough memory to "
            "allocate block\r\n");
}

TEST_F(HandleManagerTest, EvictionTakesTheLeastRecentlyUsedClosedBlock) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t x = handles.HandleAllocSized(64);
              const uint16_t y = handles.HandleAllocSized(64);
              const uint16_t fixed = handles.HandleAllocSized(64);
              // A fixed handle is kept out of the LRU list, so eviction does not find it even when
              // it is closed.
              handles.HandleSetFixed(fixed);
              handles.HandleOpen(fixed);
              handles.HandleClose(fixed);
              // The order of use sets the order of eviction: x is closed before y, so x is the
              // oldest until the touch below makes y the oldest.
              handles.HandleOpen(x);
              handles.HandleClose(x);
              handles.HandleOpen(y);
              handles.HandleClose(y);
              EXPECT_EQ(handles.lru_oldest(), x);
              EXPECT_FALSE(handles.InLru(fixed));
              handles.HandleTouch(x);  // x becomes the newest
              // EvictOne returns 1 when a block was dropped and 0 when no candidate is left, so
              // callers can tell when to stop.
              EXPECT_EQ(handles.EvictOne(true), 1);
              EXPECT_FALSE(handles.Entry(y).resident());
              EXPECT_TRUE(handles.Entry(x).resident());
              EXPECT_EQ(handles.EvictOne(true), 1);
              EXPECT_EQ(handles.EvictOne(true), 0);  // the fixed block stays
              EXPECT_TRUE(handles.Entry(fixed).resident());
            }),
            0);
}

TEST_F(HandleManagerTest, BottomUpGroupMapsFromItsLastEntryAndReversesRows) {
  files.bytes.resize(16);
  std::iota(files.bytes.begin(), files.bytes.end(), uint8_t{0});
  EXPECT_EQ(RunProcess([&] {
              // 16 bytes in pieces of 8 make two handles, and the negative row length of -4 marks
              // rows of 4 bytes stored bottom-up.
              const uint16_t first = handles.HandleAllocSplit(16, 8, -4);
              EXPECT_EQ(handles.handle_count(), 2);
              EXPECT_EQ(handles.HandleMap(first, FakeFiles::kFile, 0), 8u);
              // The start of the file holds the bottom rows, so the last entry maps offset 0 and
              // the first maps offset 8. The first handle then reads file bytes 8 to 15 with its
              // two rows swapped: 12 to 15, then 8 to 11. Across both handles the rows come out in
              // reverse file order.
              EXPECT_EQ(handles.Entry(first + 1).location(), 0u);
              EXPECT_EQ(handles.Entry(first).location(), 8u);
              EXPECT_EQ(ReadBytes(handles.HandleOpen(first), 8),
                        (std::vector<uint8_t>{12, 13, 14, 15, 8, 9, 10, 11}));
              EXPECT_EQ(ReadBytes(handles.HandleOpen(first + 1), 8),
                        (std::vector<uint8_t>{4, 5, 6, 7, 0, 1, 2, 3}));
              // Each entry of the group holds its own use of the file, and freeing the group must
              // return both.
              EXPECT_EQ(files.users, 2);
              handles.HandleFree(first);
              EXPECT_EQ(files.users, 0);
            }),
            0);
}

TEST_F(HandleManagerTest, ChainOfThreeOpensAsOneBlockFromThreePlaces) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t a = handles.HandleAllocSized(4);
              handles.HandleFill(a, 0x1111);
              // A new part takes the size of the chain it joins, 4 bytes here, and goes to the
              // end: the second attach to a links c behind b, not directly behind a.
              const uint16_t b = handles.HandleAttach(a);
              handles.HandleMap(b, FakeFiles::kFile, 100);
              const uint16_t c = handles.HandleAttach(a);
              handles.HandleFill(c, 0x2222);
              EXPECT_EQ(handles.Entry(a).attached(), b);
              EXPECT_EQ(handles.Entry(b).attached(), c);
              EXPECT_EQ(handles.Entry(c).size(), 4u);
              EXPECT_EQ(handles.HandleChainSize(a), 12u);
              std::vector<uint8_t> expected{0x11, 0x11, 0x11, 0x11};
              for (uint8_t byte : FileBytes(100, 4)) expected.push_back(byte);
              for (int i = 0; i < 4; ++i) expected.push_back(0x22);
              // The open gathers the parts in link order into one block: 4 bytes of the first
              // fill, 4 file bytes from offset 100, then 4 bytes of the second fill.
              EXPECT_EQ(ReadBytes(handles.HandleOpen(a), 12), expected);
              // The joined data belongs to the head, so an attached part has no memory of its own.
              EXPECT_FALSE(handles.Entry(b).resident());
              handles.HandleFree(a);
              EXPECT_EQ(handles.handle_count(), 0);
              EXPECT_EQ(files.users, 0);
            }),
            0);
}

TEST_F(HandleManagerTest, CompactionSlidesClosedBlocksDown) {
  EXPECT_EQ(RunProcess(
                [&] {
                  // Each 1024-byte block takes 64 paragraphs plus a header, so three take 195 of
                  // the 256 and fewer than 61 are left above them.
                  uint16_t h[3];
                  for (uint16_t& handle : h) handle = handles.HandleAllocSized(1024);
                  for (uint16_t handle : h) {
                    const pc::FarPtr p = handles.HandleOpen(handle);
                    // Each block is filled with its own handle number, so a move that mixes up two
                    // blocks shows in the contents.
                    WriteBytes(p, std::vector<uint8_t>(1024, uint8_t(handle)));
                    // Closing allows the block to be moved, and touching marks its data as
                    // changed, so it can't just be dropped to make room.
                    handles.HandleTouchClose(handle);
                  }
                  const uint16_t c_before = handles.Entry(h[2]).address().seg;
                  handles.HandleFree(h[1]);
                  // 1600 bytes need 100 paragraphs. The freed middle block leaves 64 and the end
                  // has fewer than 61, so the open succeeds only once the third block slides down
                  // and joins the two gaps.
                  const uint16_t d = handles.HandleAllocSized(1600);
                  handles.HandleOpen(d);
                  EXPECT_LT(handles.Entry(h[2]).address().seg, c_before);
                  // The data is read through a fresh open because the pointer used for writing may
                  // be out of date after compaction.
                  EXPECT_EQ(ReadBytes(handles.HandleOpen(h[2]), 1024),
                            std::vector<uint8_t>(1024, uint8_t(h[2])));
                  EXPECT_EQ(ReadBytes(handles.HandleOpen(h[0]), 1024),
                            std::vector<uint8_t>(1024, uint8_t(h[0])));
                },
                0x100),
            0);
}

TEST_F(HandleManagerTest, ResizeGrowsResidentDataButNotForeignMemory) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = handles.HandleAllocSized(16);
              const uint16_t fence = handles.HandleAllocSized(16);
              WriteBytes(handles.HandleOpen(h), std::vector<uint8_t>(16, 0x5A));
              // The fence lies above h and stays open, so h can't grow where it is and has to move
              // with its contents.
              handles.HandleOpen(fence);
              handles.HandleTouchClose(h);
              EXPECT_EQ(handles.HandleResize(h, 4000), 0);
              EXPECT_EQ(handles.Entry(h).size(), 4000u);
              // 4000 bytes are exactly 250 paragraphs.
              EXPECT_EQ(arena.SizeOf(handles.Entry(h).address().seg), 250);
              EXPECT_EQ(ReadBytes(handles.HandleOpen(h), 16), std::vector<uint8_t>(16, 0x5A));
              const uint16_t foreign = handles.HandleAllocForeign(pc::FarPtr{0xB800, 0}, 4000);
              // Memory that the arena did not hand out can't be resized. The call returns 1 and
              // leaves size and address alone, and this refusal is not a fatal error, so nothing
              // is printed.
              EXPECT_EQ(handles.HandleResize(foreign, 8000), 1);
              EXPECT_EQ(handles.Entry(foreign).size(), 4000u);
              EXPECT_EQ(handles.HandleOpen(foreign), (pc::FarPtr{0xB800, 0}));
              EXPECT_TRUE(out.empty());
            }),
            0);
}

TEST_F(HandleManagerTest, ResizeThatNeedsCompactionKeepsEveryBlock) {
  EXPECT_EQ(RunProcess(
                [&] {
                  // With headers the three blocks take 41 + 61 + 61 = 163 of 256 paragraphs, so at
                  // most 93 are free at the end. Even the hole joined with b's own place gives
                  // only 40 + 1 + 60 = 101, short of the 110 wanted.
                  const uint16_t a = handles.HandleAllocSized(40 * 16);
                  const uint16_t b = handles.HandleAllocSized(60 * 16);
                  const uint16_t c = handles.HandleAllocSized(60 * 16);
                  for (uint16_t h : {a, b, c}) {
                    WriteBytes(handles.HandleOpen(h),
                               std::vector<uint8_t>(handles.Entry(h).size(), uint8_t(h)));
                    handles.HandleTouchClose(h);
                  }
                  handles.HandleFree(a);
                  // neither the hole below b nor the end holds 110 paragraphs; compaction
                  // moves b (which the failed attempt already moved) and c
                  EXPECT_EQ(handles.HandleResize(b, 110 * 16), 0);
                  EXPECT_EQ(arena.SizeOf(handles.Entry(b).address().seg), 110);
                  // b now has 1760 bytes, but only its first 960 were written, so only those are
                  // compared.
                  EXPECT_EQ(ReadBytes(handles.HandleOpen(b), 960), std::vector<uint8_t>(960, b));
                  EXPECT_EQ(ReadBytes(handles.HandleOpen(c), 960), std::vector<uint8_t>(960, c));
                },
                0x100),
            0);
}

TEST_F(HandleManagerTest, PackedDataIsUnpackedOnOpen) {
  files.bytes = {0xC5, 0xAA, 0x01, 0xC3, 0xBB};  // PCX runs: 5 x AA, 01, 3 x BB
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = handles.HandleAllocSized(8);
              // The handle's size of 8 is the unpacked length, while the packed size of 5 is what
              // lies in the file. Both are set before the open, which needs them to read and
              // unpack.
              handles.Entry(h).set_packing(3);
              handles.Entry(h).set_packed_size(5);
              handles.HandleMap(h, FakeFiles::kFile, 0);
              // the last run is cut at the handle's size
              EXPECT_EQ(ReadBytes(handles.HandleOpen(h), 8),
                        (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x01, 0xBB, 0xBB}));
            }),
            0);
}

TEST_F(HandleManagerTest, EndGivesEverythingBack) {
  EXPECT_EQ(RunProcess(
                [&] {
                  // Taken before the first handle exists, so the comparison after End also covers
                  // the memory of the handle table.
                  const uint16_t largest = arena.FarLargest();
                  for (int i = 0; i < 20; ++i) {
                    const uint16_t h = handles.HandleAllocSized(100 + 10 * i);
                    // The loop mixes states that End has to deal with: mapped and unmapped, open
                    // and closed. The blocks add up to 3900 bytes, well within the arena, so none
                    // has to be evicted first.
                    if (i % 3 == 0) handles.HandleMap(h, FakeFiles::kFile, 0);
                    handles.HandleOpen(h);
                    if (i % 2 == 0) handles.HandleClose(h);
                  }
                  // Adds a chain, so that End also meets an attached part.
                  handles.HandleAttach(3);
                  handles.End();
                  EXPECT_EQ(handles.handle_count(), 0);
                  EXPECT_EQ(files.users, 0);
                  EXPECT_EQ(arena.FarLargest(), largest);
                },
                0x400),
            0);
}

TEST(Unpack, MethodsAndTheirLimits) {
  struct Case {
    uint8_t method;
    std::vector<uint8_t> in;
    size_t limit;
    std::vector<uint8_t> out;
  };
  // For methods 1 and 2 the first two bytes give the total packed length, header included: 15 in
  // the first row matches its 15 bytes. In method 1 the fifth byte is the marker, and a count of 0
  // after it means that a 16-bit count follows. In method 3 a byte from C0h up holds a count in
  // its low six bits, so a literal C0h must be written as a run of one, C1 C0.
  const Case cases[] = {
      // marker FF: literal a, run of 3 b, run with a 16-bit count of 4 c, literal d
      {1,
       {15, 0, 9, 0, 0xFF, 'a', 0xFF, 3, 'b', 0xFF, 0, 4, 0, 'c', 'd'},
       20,
       {'a', 'b', 'b', 'b', 'c', 'c', 'c', 'c', 'd'}},
      // the total length ends the data before the last byte
      {1, {7, 0, 2, 0, 0xFF, 'a', 'b', 'c'}, 20, {'a', 'b'}},
      // two copied words, a word repeated 3 times (control FFFDh), end
      {2,
       {16, 0, 0, 0, 2, 0, 1, 2, 3, 4, 0xFD, 0xFF, 9, 8, 0, 0},
       20,
       {1, 2, 3, 4, 9, 8, 9, 8, 9, 8}},
      {3, {0xC2, 7, 5, 0xC1, 0xC0}, 20, {7, 7, 5, 0xC0}},
      {3, {0xFF, 1}, 10, std::vector<uint8_t>(10, 1)},  // 63 ones, cut at the limit
      {1, {0xFF, 0xFF, 9, 0, 0xFF, 0xFF, 0}, 4, {}},    // a marker with no count left
  };
  for (const Case& c : cases) {
    // The size of the output is the limit given to Unpack. The EEh filler makes bytes that are
    // counted in the result but were not written stand out.
    std::vector<uint8_t> out(c.limit, 0xEE);
    const size_t n = Unpack(c.method, c.in, out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.out)
        << "method " << int(c.method);
  }
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

// A swap store whose shutting down fails again, as a broken driver would.
class FailingShutDownStore final : public Store {
 public:
  explicit FailingShutDownStore(HandleManager& handles) : handles_(handles) {}
  std::string_view name() const override { return "XMS"; }
  void Init() override {}
  void SetLimit(uint32_t) override {}
  // Refuses all data, so this store takes no part in eviction and matters only when it is shut
  // down.
  bool Save(uint16_t) override { return false; }
  void Load(uint16_t, pc::FarPtr, uint32_t) override {}
  void Release(uint16_t) override {}
  void ShutDown() override {
    // Counted before the failing call, because HandleOpen(0) is itself a fatal check and does not
    // return here.
    ++shut_downs;
    handles_.HandleOpen(0);
  }
  int shut_downs = 0;

 private:
  HandleManager& handles_;
};

TEST_F(HandleManagerTest, FailureDuringTheReportGoesOnWithTheNextStage) {
  FailingShutDownStore xms(handles);
  handles.SetStore(StoreId::kXms, &xms);
  EXPECT_EQ(RunProcess([&] {
              handles.HandleAllocSized(8);
              // Only handle 1 exists, so this starts the report. Shutting down the store then
              // fails a second time inside it; the store must not be shut down again, the screen
              // must still be restored, and only the first message may appear.
              handles.HandleClose(2);
            }),
            1);
  EXPECT_EQ(xms.shut_downs, 1);
  EXPECT_EQ(screen_restores, 1);
  EXPECT_EQ(out,
            "Memory Manager Error, 1 handle(s), 2 <- Handle\r\n\r\n    Attempt to close an "
            "invalid handle\r\n");
}

TEST_F(HandleManagerTest, FarOverflowReportsGiveRequestAndLargestFree) {
  EXPECT_EQ(RunProcess(
                [&] {
                  uint16_t segment = handles.FarAllocFatal(100);
                  // 100 bytes round up to 7 paragraphs.
                  EXPECT_EQ(arena.SizeOf(segment), 7);
                  handles.FarResizeFatal(segment, 0x10000);  // 64 KB does not fit
                },
                0x100),
            1);
  // The failed resize leaves the 7 paragraphs and their header in use, so 256 - 7 - 1 = 248
  // paragraphs, 3968 bytes, are reported as free.
  EXPECT_EQ(out, "Far Memory reallocation overflow,  65536 requested,  " +
                     std::to_string((0x100 - 7 - 1) * 16) + " free\r\n\r\n");  // the block stays
  // Both processes print into the same string, so it is emptied to compare the second report
  // alone.
  out.clear();
  EXPECT_EQ(RunProcess([&] { handles.FarAllocFatal(0x20000); }, 0x100), 1);
  EXPECT_EQ(out, "Far Memory allocation overflow, 65536 requested,  " + std::to_string(0x100 * 16) +
                     " free\r\n\r\n");
}

}  // namespace
}  // namespace kesto::testing
