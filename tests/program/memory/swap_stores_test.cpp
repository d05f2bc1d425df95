// The three swap stores under the handle manager: data evicted from a small far arena goes to
// XMS, EMS or the swap file and comes back byte for byte; limits, refusals, a failing disk,
// the swap file's name, the stores around exec, and the end and the fatal report.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "memory/debug_line.h"
#include "memory/store_disk.h"
#include "memory/store_ems.h"
#include "memory/store_xms.h"
#include "memory/swap_exec.h"
#include "memory_test_support.h"
#include "pc/ems.h"
#include "pc/xms.h"

namespace kesto::testing {
namespace {

// A swap file in host memory that can run out of room.
class FakeSwapFile : public SwapFileAccess {
 public:
  // The one file handle this fake knows. Create hands it out, and Seek, Read and Write refuse a
  // different handle, so a store that mixed up its handles would fail here.
  static constexpr uint16_t kFile = 9;

  std::optional<std::string> Environment(std::string_view name) override {
    auto it = environment.find(std::string(name));
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }
  TimeOfDay Now() override { return time; }
  bool Exists(std::string_view name) override { return taken.count(std::string(name)) != 0; }
  Created Create(std::string_view name) override {
    // The attempt is recorded before the refusal, so `created` counts tries and not only files
    // that were made.
    created.emplace_back(name);
    if (refuse_create) return {};
    open = true;
    bytes.clear();
    return Created{kFile, "C:" + std::string(name)};
  }
  bool Seek(uint16_t file, uint32_t offset) override {
    // The position moves even when the call reports failure; only the return value tells the
    // caller that the file was not usable.
    position = offset;
    return file == kFile && open;
  }
  uint16_t Write(uint16_t file, pc::FarPtr from, uint16_t count) override {
    if (file != kFile || !open) return 0xFFFF;
    // The counter runs over the whole life of the fixture and starts at 1 for the first write, so
    // the default of 0 matches none. A failing write of 20000 bytes stores 5000 and returns that
    // count, which is how a caller sees a full disk.
    if (++writes == failing_write) count /= 4;  // the disk filled up, for this write only
    uint16_t n = 0;
    for (; n < count && position < room; ++n, ++position) {
      // Writing past the end grows the file, and a gap left by a seek is filled with zeros. With
      // `room` at 10000, a write of 20000 bytes at offset 0 stops after 10000.
      if (position >= bytes.size()) bytes.resize(position + 1);
      bytes[position] = memory->Read8(from.Linear() + n);
    }
    return n;
  }
  uint16_t Read(uint16_t file, pc::FarPtr to, uint16_t count) override {
    if (file != kFile || !open) return 0xFFFF;
    uint16_t n = 0;
    // A read beyond the data returns a short count and leaves the rest of the target untouched, so
    // missing bytes show up as a pattern mismatch.
    for (; n < count && position < bytes.size(); ++n, ++position) {
      memory->Write8(to.Linear() + n, bytes[position]);
    }
    return n;
  }
  void Close(uint16_t) override { open = false; }
  void Delete(std::string_view name) override { deleted.emplace_back(name); }
  uint64_t FreeBytes() override { return free_bytes; }

  // Must be set before the first Read or Write, which copy straight to and from the emulated
  // memory; the fixture's constructor does it.
  pc::Memory* memory = nullptr;
  std::map<std::string, std::string> environment;
  TimeOfDay time{13, 5, 9, 7};
  bool refuse_create = false;
  bool open = false;
  uint32_t room = 0xFFFFFFFF;  // the disk is full past this offset
  int failing_write = 0;       // the write call that comes up short, counting from 1
  int writes = 0;
  uint64_t free_bytes = 10 << 20;
  std::vector<uint8_t> bytes;
  uint32_t position = 0;
  std::vector<std::string> created, deleted;
  std::set<std::string> taken;  // names of files that exist already
};

// Bits for Use, so that a test can combine stores, as in kXms | kDisk.
enum Stores { kXms = 1, kEms = 2, kDisk = 4 };

class SwapStoresTest : public MemoryTest {
 protected:
  // Runs after all members exist, which is why the disk store can be given the address of
  // `swap_file` although that is declared after it. Tests start with all three stores in place
  // unless they call Use again.
  SwapStoresTest() {
    swap_file.memory = &machine.memory();
    disk.SetAccess(&swap_file);
    Use(kXms | kEms | kDisk);
  }

  // Puts the chosen stores in place of the unavailable ones.
  void Use(int stores) {
    handles.SetStore(StoreId::kXms, (stores & kXms) ? static_cast<Store*>(&xms) : &xms_store);
    handles.SetStore(StoreId::kEms, (stores & kEms) ? static_cast<Store*>(&ems) : &ems_store);
    handles.SetStore(StoreId::kDisk, (stores & kDisk) ? static_cast<Store*>(&disk) : &disk_store);
  }

  // Bytes that depend on both offset and seed. The product i * 13 repeats every 256 bytes, so the
  // high part of the offset is mixed in: with seed 1, byte 0 is 101 but byte 256 is 100. Data
  // shifted by a whole 256-byte block is therefore noticed, and so is data swapped between
  // handles.
  static std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> p(size);
    for (uint32_t i = 0; i < size; ++i)
      p[i] = static_cast<uint8_t>((i * 13 + seed * 101) ^ (i >> 8));
    return p;
  }
  // A handle of `size` bytes holding its pattern, written and closed.
  uint16_t Filled(uint32_t size, uint32_t seed) {
    const uint16_t h = handles.HandleAllocSized(size);
    WriteBytes(handles.HandleOpen(h), Pattern(size, seed));
    // This close leaves the handle marked as modified, so evicting it has to save the data first.
    // It also ends the access, leaving the handle free to be evicted.
    handles.HandleTouchClose(h);
    return h;
  }
  void ExpectPattern(uint16_t h, uint32_t size, uint32_t seed) {
    // Opening brings evicted data back into far memory, so this one comparison covers both the
    // save and the load. The plain close follows because nothing was written.
    EXPECT_EQ(ReadBytes(handles.HandleOpen(h), size), Pattern(size, seed)) << "handle " << h;
    handles.HandleClose(h);
  }

  XmsStore xms{handles, data};
  EmsStore ems{handles, data};
  DiskStore disk{handles};
  FakeSwapFile swap_file;
};

// Counted in paragraphs of 16 bytes: 0x1800 is 6144, times 16 is 98304 bytes.
constexpr uint16_t kSmallArena = 0x1800;  // 96 KB of far memory

TEST_F(SwapStoresTest, EachStoreTakesEvictedDataAndGivesItBack) {
  const struct {
    std::string name;
    int stores;
    StoreId expected;
  } cases[] = {
      {"XMS", kXms | kDisk, StoreId::kXms},
      {"EMS", kEms | kDisk, StoreId::kEms},
      {"disk", kDisk, StoreId::kDisk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.stores);
    EXPECT_EQ(RunProcess(
                  [&] {
                    // 40 handles of odd and even sizes: far more than the arena holds
                    std::vector<uint16_t> hs;
                    // The sizes add up to 388860 bytes against an arena of 98304, so roughly three
                    // quarters of the data must be in the store at a time.
                    for (uint32_t i = 0; i < 40; ++i) hs.push_back(Filled(9000 + i * 37, i));
                    // The handle filled first is the first to go, so it is certain to be in the
                    // store by now.
                    EXPECT_EQ(handles.Entry(hs[0]).store(), c.expected);
                    EXPECT_FALSE(handles.Entry(hs[0]).resident());
                    // A successful save clears the mark, since the stored copy now equals the
                    // data.
                    EXPECT_FALSE(handles.Entry(hs[0]).has(kHandleModified));
                    // The first pass loads every handle and pushes others out to make room, so the
                    // second pass also checks data that has been through more than one eviction.
                    for (int pass = 0; pass < 2; ++pass) {
                      for (uint32_t i = 0; i < 40; ++i) ExpectPattern(hs[i], 9000 + i * 37, i);
                    }
                    // the free figure of the store in use went down
                    Store& used = handles.store(c.expected);
                    EXPECT_LT(used.FreeFigure(), used.limit());
                  },
                  kSmallArena),
              0)
        << out;
    EXPECT_FALSE(swap_file.open);  // the end closed the swap file
  }
}

TEST_F(SwapStoresTest, AttachedChainsAndRowsComeBackWhole) {
  EXPECT_EQ(RunProcess(
                [&] {
                  // a chain of three parts of odd sizes, saved as one segment
                  const uint16_t head = handles.HandleAllocSized(3001);
                  // Each attached part gets the size of the head, so the chain is 3 * 3001 = 9003
                  // bytes and can be written through the head's pointer in one go.
                  const uint16_t second = handles.HandleAttach(head);
                  const uint16_t third = handles.HandleAttach(head);
                  ASSERT_NE(third, 0);
                  WriteBytes(handles.HandleOpen(head), Pattern(9003, 5));
                  handles.HandleTouchClose(head);
                  std::vector<uint16_t> filler;
                  // Another 200000 bytes, twice what the arena holds, force the chain out.
                  for (uint32_t i = 0; i < 20; ++i) filler.push_back(Filled(10000, i));
                  EXPECT_EQ(handles.Entry(head).store(), StoreId::kXms);
                  // The parts lie back to back in the store with no rounding between them: 3001 is
                  // odd and the second part still starts exactly there.
                  EXPECT_EQ(handles.Entry(second).location(),
                            handles.Entry(head).location() + 3001);
                  EXPECT_EQ(handles.Entry(third).location(), handles.Entry(head).location() + 6002);
                  ExpectPattern(head, 9003, 5);
                  for (uint32_t i = 0; i < 20; ++i) ExpectPattern(filler[i], 10000, i);
                },
                kSmallArena),
            0)
      << out;
}

TEST_F(SwapStoresTest, AStoreThatRefusesKeepsTheHandleInMemory) {
  Use(kXms);
  EXPECT_EQ(RunProcess(
                [&] {
                  xms.SetLimit(0);  // xmsmax 0
                  EXPECT_EQ(xms.limit(), 0u);
                  // Two handles of 30000 bytes fit in the arena together, so no eviction has
                  // happened before the explicit calls below.
                  const uint16_t a = Filled(30000, 1);
                  const uint16_t b = Filled(30000, 2);
                  // A refused save must leave the handle resident and still marked as modified. If
                  // the mark were cleared, a later eviction could drop the only copy of the data.
                  EXPECT_FALSE(xms.Save(a));
                  EXPECT_TRUE(handles.Entry(a).resident());
                  EXPECT_TRUE(handles.Entry(a).has(kHandleModified));
                  EXPECT_EQ(handles.EvictOne(true), 0);  // nothing could go anywhere
                  ExpectPattern(a, 30000, 1);
                  ExpectPattern(b, 30000, 2);
                  // a store that comes back takes it
                  xms.SetLimit(1 << 20);
                  EXPECT_EQ(xms.limit(), 1u << 20);
                  // EvictOne returns 1 when a handle went out and 0 when none could. Handle `a`
                  // was read before `b`, and it is the one that goes.
                  EXPECT_EQ(handles.EvictOne(true), 1);
                  EXPECT_EQ(handles.Entry(a).store(), StoreId::kXms);
                  ExpectPattern(a, 30000, 1);
                },
                kSmallArena),
            0)
      << out;
}

TEST_F(SwapStoresTest, AFullDiskLeavesTheHandleInMemoryAndItsSegmentFree) {
  Use(kDisk);
  // The first save takes one write call and succeeds; the second call, for hs[1], stores only 5000
  // of its 20000 bytes.
  swap_file.failing_write = 2;
  EXPECT_EQ(RunProcess(
                [&] {
                  std::vector<uint16_t> hs;
                  // 160000 bytes against an arena of 0x2000 paragraphs, or 131072 bytes, so at
                  // least two handles have to leave.
                  for (uint32_t i = 0; i < 8; ++i) hs.push_back(Filled(20000, i));
                  // the second save failed: that handle stayed, the next one took its place
                  EXPECT_EQ(handles.Entry(hs[0]).store(), StoreId::kDisk);
                  // A short write counts as a failed save: the handle stays in memory, modified,
                  // and the eviction goes on to the next candidate.
                  EXPECT_EQ(handles.Entry(hs[1]).store(), StoreId::kMem);
                  EXPECT_TRUE(handles.Entry(hs[1]).resident());
                  EXPECT_TRUE(handles.Entry(hs[1]).has(kHandleModified));
                  EXPECT_EQ(handles.Entry(hs[2]).store(), StoreId::kDisk);
                  // hs[0] occupies 0 to 19999. The segment reserved for hs[1] was given back, so
                  // hs[2] gets offset 20000; had it leaked, the offset would be 40000.
                  EXPECT_EQ(handles.Entry(hs[2]).location(), 20000u);
                  EXPECT_GE(swap_file.writes, 3);
                  for (uint32_t i = 0; i < 8; ++i) ExpectPattern(hs[i], 20000, i);
                },
                0x2000),
            0)
      << out;
}

TEST_F(SwapStoresTest, ADiskWithoutRoomRefusesEverySave) {
  Use(kDisk);
  // The write of 20000 bytes stops halfway, and unlike a single failing write this would happen
  // again on a retry at the same offset.
  swap_file.room = 10000;
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = Filled(20000, 1);
              EXPECT_FALSE(disk.Save(h));
              EXPECT_TRUE(handles.Entry(h).has(kHandleModified));
              // The map is back to its empty state, one free run from 0 to the limit, whose
              // closing boundary carries the kUsed bit. A reservation left behind by the failed
              // save would add boundaries.
              EXPECT_EQ(disk.map().Boundaries(),
                        (std::vector<uint32_t>{0, DiskStore::kLimit | SwapMap::kUsed}));
              ExpectPattern(h, 20000, 1);
            }),
            0)
      << out;
}

TEST_F(SwapStoresTest, WhenNothingCanBeFreedTheReportEndsTheProgram) {
  Use(kDisk);
  // With no swap file and neither XMS nor EMS, modified data has nowhere to go.
  swap_file.refuse_create = true;
  EXPECT_EQ(RunProcess(
                [&] {
                  // Seven handles would need 140000 bytes and the arena has 131072, so an
                  // allocation fails before the loop ends. The process must stop there with exit
                  // code 1 and never come back to the line after the loop.
                  for (uint32_t i = 0; i < 12; ++i) Filled(20000, i);
                  ADD_FAILURE() << "not reached";
                },
                0x2000),
            1);
  EXPECT_NE(out.find("Not enough memory to allocate block"), std::string::npos) << out;
}

TEST_F(SwapStoresTest, TheSwapFileIsNamedFromTheTimeInSwappathOrTheRoot) {
  Use(kDisk);
  // Hour, minute, second and hundredth, two digits each with leading zeros, which fills the eight
  // characters of a DOS file name.
  EXPECT_EQ(DiskStore::FileNameFor({13, 5, 9, 7}), "13050907.TMP");
  EXPECT_EQ(RunProcess([&] {
              // neither XMS nor EMS: the start made the file at once
              ASSERT_EQ(swap_file.created, std::vector<std::string>{"\\13050907.TMP"});
              EXPECT_EQ(disk.limit(), DiskStore::kLimit);
              // an open file is kept by a second init
              disk.Init();
              EXPECT_EQ(swap_file.created.size(), 1u);
            }),
            0);
  // The deletion uses the full name that Create returned, with its drive, and not the name that
  // was asked for. A change of the current drive during the run then does no harm.
  EXPECT_EQ(swap_file.deleted, std::vector<std::string>{"C:\\13050907.TMP"});
  // a name another run holds moves on by a hundredth, across the carries
  swap_file.created.clear();
  // Both 09595998 and 09595999 are taken. The next hundredth carries through seconds and minutes
  // into the hour and gives 10:00:00.00.
  swap_file.time = {9, 59, 59, 98};
  swap_file.taken = {"\\09595998.TMP", "\\09595999.TMP"};
  EXPECT_EQ(RunProcess([&] {}), 0);
  EXPECT_EQ(swap_file.created, std::vector<std::string>{"\\10000000.TMP"});
  swap_file.taken.clear();
  // The directory may come with or without its trailing backslash; both spellings must give
  // exactly one separator.
  for (const std::string dir : {"D:\\SWAP", "D:\\SWAP\\"}) {
    swap_file.created.clear();
    swap_file.environment["SWAPPATH"] = dir;
    swap_file.time = {23, 59, 1, 99};
    EXPECT_EQ(RunProcess([&] {}), 0);
    EXPECT_EQ(swap_file.created, std::vector<std::string>{"D:\\SWAP\\23590199.TMP"});
  }
}

TEST_F(SwapStoresTest, TheSwapFileIsMadeOnlyWhenNeededBesideXmsOrEms) {
  EXPECT_EQ(RunProcess([&] {
              // With XMS and EMS there to take data, the start leaves the disk alone; the file
              // appears at the first save that needs it.
              EXPECT_TRUE(swap_file.created.empty());
              EXPECT_GT(xms.limit(), 0u);
              EXPECT_GT(ems.limit(), 0u);
              // a disk-only handle goes to the swap file when it is evicted
              const uint16_t h = Filled(1000, 3);
              // The mark overrides the usual choice of store: XMS has room here, yet the data goes
              // to disk.
              handles.HandleSetDiskOnly(h);
              EXPECT_EQ(handles.EvictOne(true), 1);
              EXPECT_EQ(swap_file.created.size(), 1u);
              EXPECT_EQ(handles.Entry(h).store(), StoreId::kDisk);
              ExpectPattern(h, 1000, 3);
            }),
            0);
  EXPECT_EQ(swap_file.deleted.size(), 1u);
}

TEST_F(SwapStoresTest, LimitsFromTheSetKeywords) {
  EXPECT_EQ(RunProcess([&] {
              pc::Xms& driver = *machine.xms();
              // the block took all extended memory; the limit is 4 bytes short of it
              EXPECT_EQ(xms.limit(), 16384u * 1024 - 4);
              EXPECT_EQ(xms.FreeFigure(), xms.limit());
              EXPECT_EQ(driver.FreeKb(), 0u);
              xms.SetLimit(1000 * 1024);
              EXPECT_EQ(xms.limit(), 1000u * 1024);
              // Shrinking the block returns the rest to the driver, so other programs can have it.
              EXPECT_EQ(driver.FreeKb(), 16384u - 1000);
              // negative: counts back from what is there
              xms.SetLimit(static_cast<uint32_t>(-1024 * 1024));
              EXPECT_EQ(xms.limit(), 15360u * 1024);
              EXPECT_EQ(xms.FreeFigure(), 15360u * 1024);
              // the block keeps room for data in use
              const uint16_t h = Filled(5000, 1);
              ASSERT_TRUE(xms.Save(h));
              // A limit of 0 closes the store to new saves, but the 5000 bytes already in it must
              // stay readable, so the map ends just past them instead of at 0.
              xms.SetLimit(0);
              EXPECT_EQ(xms.limit(), 0u);
              EXPECT_EQ(xms.map().end(), 5001u);
              ExpectPattern(h, 5000, 1);
              // EMS: positive only, and never past its pages
              EXPECT_EQ(ems.limit(), 4096u * 1024 - 16);
              // EMS ignores a negative value and keeps its limit, unlike XMS and the disk store.
              ems.SetLimit(static_cast<uint32_t>(-5 * 1024));
              EXPECT_EQ(ems.limit(), 4096u * 1024 - 16);
              ems.SetLimit(100 * 1024);
              EXPECT_EQ(ems.limit(), 100u * 1024);
              EXPECT_EQ(ems.FreeFigure(), 100u * 1024);
              // A request beyond the pages it owns is cut to 4096 KB, which is 16 bytes more than
              // the limit at the start.
              ems.SetLimit(99999 * 1024);
              EXPECT_EQ(ems.limit(), 4096u * 1024);
              // disk: opens the file first; -1024 with 10 MB free is 9 MB
              disk.SetLimit(static_cast<uint32_t>(-1024 * 1024));
              EXPECT_TRUE(swap_file.open);
              EXPECT_EQ(disk.limit(), 9u << 20);
              disk.SetLimit(300 * 1024);
              EXPECT_EQ(disk.limit(), 300u * 1024);
            }),
            0);
}

TEST_F(SwapStoresTest, StoresShutDownAroundExecAndNothingIsLost) {
  EXPECT_EQ(RunProcess(
                [&] {
                  std::vector<uint16_t> hs;
                  for (uint32_t i = 0; i < 10; ++i) hs.push_back(Filled(20000, i));
                  // 60 KB is 61440 bytes, room for three handles of 20000. Data evicted after this
                  // finds XMS full and moves on to EMS.
                  xms.SetLimit(60 * 1024);  // XMS takes a few, EMS the rest
                  for (uint32_t i = 10; i < 20; ++i) hs.push_back(Filled(20000, i));
                  int in_xms = 0, in_ems = 0;
                  for (uint16_t h : hs) {
                    in_xms += handles.Entry(h).store() == StoreId::kXms;
                    in_ems += handles.Entry(h).store() == StoreId::kEms;
                  }
                  // Guards the test itself: without data in both stores the checks on moving it
                  // out would prove nothing.
                  ASSERT_GT(in_xms, 0);
                  ASSERT_GT(in_ems, 0);
                  SwapStoresAroundExec around;
                  around.Suspend(handles);
                  // Suspends are counted: only the first one empties the stores, and only the
                  // Resume that matches it brings them back. Two Suspends and one Resume leave
                  // them still down, which the checks below rely on.
                  around.Suspend(handles);  // a nested exec changes nothing
                  around.Resume(handles);
                  // the drivers have all their memory back; everything is on disk
                  EXPECT_EQ(machine.xms()->FreeKb(), 16384u);
                  EXPECT_EQ(machine.ems()->FreePages(), machine.ems()->total_pages());
                  EXPECT_EQ(xms.limit(), 0u);
                  EXPECT_EQ(ems.limit(), 0u);
                  // A handle may also be resident here, so the checks only rule out the two stores
                  // that were shut down.
                  for (uint16_t h : hs) EXPECT_NE(handles.Entry(h).store(), StoreId::kXms);
                  for (uint16_t h : hs) EXPECT_NE(handles.Entry(h).store(), StoreId::kEms);
                  around.Resume(handles);
                  EXPECT_GT(xms.limit(), 0u);
                  EXPECT_GT(ems.limit(), 0u);
                  for (uint32_t i = 0; i < 20; ++i) ExpectPattern(hs[i], 20000, i);
                },
                kSmallArena),
            0)
      << out;
}

TEST_F(SwapStoresTest, AStoreWhoseDataCannotMoveStaysUpAroundExec) {
  // The swap file cannot be made, so what XMS holds has no place to move to.
  swap_file.refuse_create = true;
  EXPECT_EQ(RunProcess(
                [&] {
                  std::vector<uint16_t> hs;
                  for (uint32_t i = 0; i < 10; ++i) hs.push_back(Filled(20000, i));
                  SwapStoresAroundExec around;
                  around.Suspend(handles);
                  // Releasing the block would lose the data, so it stays allocated while the limit
                  // of 0 keeps new saves out. EMS holds nothing and gives its pages back as usual.
                  EXPECT_NE(xms.block(), 0);  // kept with its data, closed to saves
                  EXPECT_EQ(xms.limit(), 0u);
                  EXPECT_EQ(machine.ems()->FreePages(), machine.ems()->total_pages());
                  around.Resume(handles);
                  // Resuming restores the full limit of the block that was kept, not the 0 it had
                  // while suspended.
                  EXPECT_EQ(xms.limit(), 16384u * 1024 - 4);
                  for (uint32_t i = 0; i < 10; ++i) ExpectPattern(hs[i], 20000, i);
                },
                kSmallArena),
            0)
      << out;
}

TEST_F(SwapStoresTest, TheEndAndTheFatalReportGiveEverythingBack) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = Filled(1000, 1);
              handles.HandleSetDiskOnly(h);
              handles.EvictOne(true);
              EXPECT_TRUE(swap_file.open);
            }),
            0);
  EXPECT_EQ(machine.xms()->FreeKb(), 16384u);
  EXPECT_EQ(machine.ems()->FreePages(), machine.ems()->total_pages());
  // One deletion for each run: the normal end makes it 1, and the fatal end below makes it 2.
  EXPECT_EQ(swap_file.deleted.size(), 1u);
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = Filled(1000, 1);
              handles.HandleSetDiskOnly(h);
              handles.EvictOne(true);
              // Handle 0 is invalid, so this ends the process from inside a call, with the swap
              // file still open and both drivers' memory in use. The cleanup has to run on this
              // path too.
              handles.HandleOpen(0);  // fatal
            }),
            1);
  EXPECT_NE(out.find("Attempt to open an invalid handle"), std::string::npos);
  EXPECT_EQ(machine.xms()->FreeKb(), 16384u);
  EXPECT_EQ(machine.ems()->FreePages(), machine.ems()->total_pages());
  EXPECT_EQ(swap_file.deleted.size(), 2u);
}

TEST_F(SwapStoresTest, ResizingAnEvictedHandleKeepsItsDataAndItsSegmentsRight) {
  EXPECT_EQ(RunProcess([&] {
              const uint16_t h = Filled(1000, 1);
              ASSERT_TRUE(xms.Save(h));
              EXPECT_EQ(handles.HandleResize(h, 3000), 0);
              EXPECT_EQ(handles.HandleIsOpen(h), 0);
              // The stored copy has the old size, so the resized handle counts as modified and
              // must be saved anew before it can be evicted.
              EXPECT_TRUE(handles.Entry(h).has(kHandleModified));
              // Only the first 1000 bytes are compared, since the 2000 added by the resize were
              // never written.
              const std::vector<uint8_t> bytes = ReadBytes(handles.HandleOpen(h), 1000);
              EXPECT_EQ(bytes, Pattern(1000, 1));
              handles.HandleClose(h);
              EXPECT_TRUE(xms.Save(h));
              ExpectPattern(h, 1000, 1);
              handles.HandleFree(h);
              // Two boundaries mean one free run and its end. A segment left over from before the
              // resize would show up as extra ones.
              EXPECT_EQ(xms.map().Boundaries().size(), 2u);
              // attaching a part to an evicted handle grows its chain the same way
              const uint16_t g = Filled(1000, 2);
              ASSERT_TRUE(xms.Save(g));
              const uint16_t part = handles.HandleAttach(g);
              // The attached part has the head's size, so the chain doubles from 1000 to 2000
              // bytes, and the next save puts both parts in one segment.
              EXPECT_EQ(handles.HandleChainSize(g), 2000u);
              EXPECT_EQ(ReadBytes(handles.HandleOpen(g), 1000), Pattern(1000, 2));
              handles.HandleClose(g);
              EXPECT_TRUE(xms.Save(g));
              EXPECT_EQ(handles.Entry(part).location(), handles.Entry(g).location() + 1000);
              handles.HandleFree(g);
              EXPECT_EQ(xms.map().Boundaries().size(), 2u);
            }),
            0)
      << out;
}

TEST_F(SwapStoresTest, AnEvictionWhileTheMapGrowsSavesIntoTheSameMap) {
  Use(kXms);
  EXPECT_EQ(RunProcess(
                [&] {
                  SwapMap& map = xms.map();
                  // the map one allocation short of growing
                  for (uint32_t i = 0; i < 446; ++i) ASSERT_EQ(map.Alloc(1000), i * 1000);
                  ASSERT_EQ(map.boundaries(), 448);
                  // a modified handle and fillers take all the far memory left; once the
                  // handle is gone there is room for the map to grow
                  const uint16_t h = handles.HandleAllocSized(16);
                  // FarLargest counts paragraphs. All but 140 of them, 2240 bytes, go to the
                  // handle, and the fillers below take what is left. Evicting the handle is then
                  // the only way to get room.
                  const uint32_t bytes = (uint32_t{arena.FarLargest()} - 140) * 16;
                  handles.HandleResize(h, bytes);
                  WriteBytes(handles.HandleOpen(h), Pattern(bytes, 4));
                  handles.HandleTouchClose(h);
                  std::vector<uint16_t> fillers;
                  while (arena.FarLargest() != 0)
                    fillers.push_back(arena.FarAlloc(arena.FarLargest()));
                  // growing the map needs room: the handle is evicted into this same map,
                  // which takes it without growing, nested as it is
                  EXPECT_EQ(map.Alloc(100), 446000u + bytes + (bytes & 1));
                  EXPECT_EQ(handles.Entry(h).store(), StoreId::kXms);
                  EXPECT_EQ(handles.Entry(h).location(), 446000u);
                  EXPECT_EQ(map.capacity(), 1024);
                  // Two more than before, one for the handle's segment and one for the 100 bytes.
                  // Both the nested and the outer allocation are in the map exactly once.
                  EXPECT_EQ(map.boundaries(), 450);
                  EXPECT_EQ(map.nesting(), 0);
                  // The fillers must go first, because the handle needs far memory to come back
                  // into.
                  for (uint16_t segment : fillers) arena.FarFree(segment);
                  ExpectPattern(h, bytes, 4);
                },
                0x300),
            0)
      << out;
}

TEST_F(SwapStoresTest, TheMemoryLineShowsWhatXmsAndEmsHaveFree) {
  EXPECT_EQ(RunProcess([&] {
              const MemoryFigures f = CurrentMemoryFigures(handles, heap);
              EXPECT_EQ(f.swap_free_bytes, (16384u * 1024 - 4) + (4096u * 1024 - 16));
              // The sum is 20971500 bytes, 20 short of 20480 KB, and the row rounds down to
              // 20479K.
              EXPECT_NE(DebugMemoryRow(f, 80).find("  X+E:20479K"), std::string::npos);
            }),
            0);
}

TEST_F(SwapStoresTest, RowsStoredBottomUpComeBackTheRightWayUp) {
  files.bytes = Pattern(3000, 8);
  for (const int stores : {kXms, kEms, kDisk}) {
    SCOPED_TRACE(stores);
    Use(stores);
    EXPECT_EQ(RunProcess([&] {
                // two entries of five rows of 300 bytes, mapped onto the file bottom-up
                const uint16_t g = handles.HandleAllocSplit(3000, 1500, -300);
                handles.HandleMap(g, FakeFiles::kFile, 0);
                const std::vector<uint8_t> shown = ReadBytes(handles.HandleOpen(g), 1500);
                handles.HandleClose(g);
                // Makes sure the view really differs from the order in the file. Otherwise a store
                // that lost the row order would pass unnoticed.
                EXPECT_NE(shown,
                          std::vector<uint8_t>(files.bytes.begin(), files.bytes.begin() + 1500));
                Store& store = handles.store(stores == kXms   ? StoreId::kXms
                                             : stores == kEms ? StoreId::kEms
                                                              : StoreId::kDisk);
                ASSERT_TRUE(store.Save(g));
                // The reference is what was shown before the save, so rows flipped once too often
                // or not at all on the way back would fail.
                EXPECT_EQ(ReadBytes(handles.HandleOpen(g), 1500), shown);
                handles.HandleClose(g);
              }),
              0)
        << out;
  }
}

}  // namespace
}  // namespace kesto::testing
