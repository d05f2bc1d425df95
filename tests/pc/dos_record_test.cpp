// Structures a program hands to DOS are the program's to spoil: a find record whose reserved
// bytes were changed, one copied from another search, or one naming an unmapped drive ends
// with "no more files" and never shows another folder.
#include "dos_test_support.h"

namespace pc::dos::testing {
namespace {

class DosRecordTest : public DosTest {
 protected:
  DosRecordTest() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteHostFile(dir.path() / name, "x");
    std::filesystem::create_directory(other.path() / "secret");
    WriteHostFile(other.path() / "secret.dat", "0123456789");
    EXPECT_TRUE(machine.dos().MapDrive('D', other.path()));
    Call(0x1A, 0, {.dx = kDta, .ds = scratch});
  }
  uint32_t Record() const { return FarPtr{scratch, kDta}.Linear(); }
  std::string Found() { return machine.memory().ReadString(Record() + 30); }

  static constexpr uint16_t kDta = 0x300;
  TempDir other;
};

TEST_F(DosRecordTest, FindNextTrustsNoByteOfTheRecord) {
  struct Case {
    const char* what;
    uint32_t offset;  // into the record
    uint32_t value;
    int bytes;
  } cases[] = {
      {"drive byte past Z:", 0, 0x1B, 1},
      {"drive byte FFh", 0, 0xFF, 1},
      {"drive byte 0", 0, 0, 1},
      {"drive byte naming D:", 0, 4, 1},
      {"drive byte naming an unmapped drive", 0, 7, 1},
      {"slot past the table", 15, 0xFFFF, 2},
      {"slot of no search", 15, 63, 2},
      {"generation changed", 17, 0x12345678, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Error(CallWithName(0x4E, 0, "*.*", {.cx = 0x10})), 0) << c.what;
    EXPECT_EQ(Found(), "A.TXT");
    Memory& m = machine.memory();
    if (c.bytes == 1) m.Write8(Record() + c.offset, static_cast<uint8_t>(c.value));
    if (c.bytes == 2) m.Write16(Record() + c.offset, static_cast<uint16_t>(c.value));
    if (c.bytes == 4) m.Write32(Record() + c.offset, c.value);
    EXPECT_EQ(Error(Call(0x4F, 0)), 18) << c.what;
    EXPECT_EQ(Found(), "A.TXT") << c.what;  // the record shows nothing new
  }
}

TEST_F(DosRecordTest, ARecordKeptPastLaterSearchesEndsOrGoesOnInItsOwnFolder) {
  ASSERT_EQ(Error(CallWithName(0x4E, 0, "*.TXT")), 0);
  std::vector<uint8_t> kept(43);
  machine.memory().ReadBlock(Record(), kept);
  // 64 more searches reuse every slot of the table, the first one's too.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Error(CallWithName(0x4E, 0, "D:\\*.*")), 0);
  machine.memory().WriteBlock(Record(), kept);
  EXPECT_EQ(Error(Call(0x4F, 0)), 18);
  // A fresh search on C: and a second record copied from it go on through C: alone.
  ASSERT_EQ(Error(CallWithName(0x4E, 0, "*.TXT")), 0);
  machine.memory().ReadBlock(Record(), kept);
  std::vector<std::string> names{Found()};
  for (Regs r = Call(0x4F, 0); !r.carry(); r = Call(0x4F, 0)) names.push_back(Found());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  machine.memory().WriteBlock(Record(), kept);
  EXPECT_EQ(Error(Call(0x4F, 0)), 0);
  EXPECT_EQ(Found(), "B.TXT");
}

}  // namespace
}  // namespace pc::dos::testing
