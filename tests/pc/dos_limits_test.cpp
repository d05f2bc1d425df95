// What a program may do to the host folders behind its drives: nothing on a read-only drive,
// grow the files of a drive by at most its quota (further writes stop short, as on a full
// disk), and never open anything but regular files and folders.
#include <sys/stat.h>

#include "dos_test_support.h"

namespace pc::dos::testing {
namespace {

namespace fs = std::filesystem;

class DosLimitsTest : public DosTest {
 protected:
  // Positions handle `h` at `offset` from the start.
  void SeekTo(uint16_t h, uint32_t offset) {
    Regs r = Call(
        0x42, 0,
        {.bx = h, .cx = static_cast<uint16_t>(offset >> 16), .dx = static_cast<uint16_t>(offset)});
    EXPECT_FALSE(r.carry());
  }
  // Free bytes as 36h reports them for drive `drive` (1 = A:).
  uint64_t FreeBytes(uint8_t drive) {
    Regs r = Call(0x36, 0, {.dx = drive});
    return uint64_t{r.ax()} * r.bx() * r.cx();
  }
  std::string Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      names.push_back(e.path().lexically_relative(folder).string() + ":" +
                      (e.is_regular_file() ? ReadHostFile(e.path()) : "dir"));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + "\n";
    return out;
  }
  TempDir other;
};

TEST_F(DosLimitsTest, ReadOnlyDriveChangesNothing) {
  fs::create_directory(other.path() / "sub");
  fs::create_directory(other.path() / "empty");
  WriteHostFile(other.path() / "keep.txt", "kept");
  ASSERT_TRUE(machine.dos().MapDrive('D', other.path(), DriveAccess{.read_only = true}));
  std::string before = Listing(other.path());
  machine.memory().WriteString(FarPtr{scratch, 0x100}.Linear(), "D:\\MOVED.TXT");
  machine.memory().WriteString(FarPtr{scratch, 0x200}.Linear(), "D:\\NEW.TXT");
  struct Case {
    uint8_t ah, al;
    const char* path;
    Args args;
  } cases[] = {
      {0x3C, 0, "D:\\KEEP.TXT", {}},                      // create over a file
      {0x3C, 0, "D:\\NEW.TXT", {}},                       // create a new one
      {0x5B, 0, "D:\\NEW.TXT", {}},                       // create new
      {0x3D, 1, "D:\\KEEP.TXT", {}},                      // open for writing
      {0x3D, 2, "D:\\KEEP.TXT", {}},                      // open for reading and writing
      {0x41, 0, "D:\\KEEP.TXT", {}},                      // delete
      {0x56, 0, "D:\\KEEP.TXT", {.di = 0x100}},           // rename
      {0x43, 1, "D:\\KEEP.TXT", {.cx = 1}},               // set attributes
      {0x39, 0, "D:\\NEWDIR", {}},                        // make a directory
      {0x3A, 0, "D:\\EMPTY", {}},                         // remove one
      {0x6C, 0, "", {.bx = 2, .dx = 0x12, .si = 0x200}},  // extended open, create if missing
  };
  for (const Case& c : cases) {
    Args a = c.args;
    if (a.di) a.es = scratch;
    if (a.si) a.ds = scratch;
    Regs r = *c.path ? CallWithName(c.ah, c.al, c.path, a) : Call(c.ah, c.al, a);
    EXPECT_EQ(Error(r), 5) << std::hex << int{c.ah} << " " << c.path;
  }
  EXPECT_EQ(Listing(other.path()), before);
  uint16_t h = Open("D:\\KEEP.TXT", 0);
  ASSERT_NE(h, 0xFFFF);
  EXPECT_EQ(Read(h, 10), "kept");
  EXPECT_EQ(Write(h, "x"), -5);
  EXPECT_EQ(FreeBytes(4), 0u);
  EXPECT_GT(FreeBytes(3), 0u);  // C: is writable
}

TEST_F(DosLimitsTest, QuotaStopsWritesShortAsAFullDisk) {
  constexpr uint64_t kQuota = 10000;
  ASSERT_TRUE(machine.dos().MapDrive('C', dir.path(), DriveAccess{.quota_bytes = kQuota}));
  EXPECT_LE(FreeBytes(0), kQuota);
  uint16_t h = Create("BIG.DAT");
  ASSERT_NE(h, 0xFFFF);
  std::string block(4000, 'a');
  EXPECT_EQ(Write(h, block), 4000);
  EXPECT_EQ(Write(h, block), 4000);
  EXPECT_EQ(Write(h, block), 2000);  // what is left of the quota
  EXPECT_EQ(Write(h, block), 0);
  EXPECT_LE(FreeBytes(0), 0u);
  // Rewriting what is there costs nothing; seeking far out and writing is refused.
  SeekTo(h, 0);
  EXPECT_EQ(Write(h, block), 4000);
  for (uint32_t far : {uint32_t{20000}, uint32_t{0x7FFFFFFF}, uint32_t{0xFFFFFFFF}}) {
    SeekTo(h, far);
    EXPECT_EQ(Write(h, "x"), 0) << far;
    EXPECT_EQ(Write(h, ""), 0) << far;  // a write of nothing would set the length
  }
  Call(0x3E, 0, {.bx = h});
  EXPECT_EQ(fs::file_size(dir.path() / "big.dat"), kQuota);
  // Deleting gives the room back; truncating by creating again does too.
  EXPECT_EQ(Error(CallWithName(0x41, 0, "BIG.DAT")), 0);
  h = Create("SECOND.DAT");
  EXPECT_EQ(Write(h, block), 4000);
  Call(0x3E, 0, {.bx = h});
  h = Create("SECOND.DAT");
  EXPECT_EQ(Write(h, block), 4000);
  EXPECT_EQ(Write(h, block), 4000);
  Call(0x3E, 0, {.bx = h});
  EXPECT_EQ(fs::file_size(dir.path() / "second.dat"), 8000u);
}

TEST_F(DosLimitsTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir.path() / "prog.com").c_str(), 0666), 0);
  for (uint8_t mode : {0, 1, 2}) EXPECT_EQ(Error(CallWithName(0x3D, mode, "PIPE")), 5) << mode;
  EXPECT_EQ(Error(CallWithName(0x3C, 0, "PIPE")), 5);
  EXPECT_EQ(Error(CallWithName(0x4B, 3, "PROG.COM", {.bx = 0x100, .es = scratch})), 5);
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe"));
}

}  // namespace
}  // namespace pc::dos::testing
