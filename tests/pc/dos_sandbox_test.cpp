// Every DOS path stays inside its drive's folder: a table of escape attempts against a drive
// with a secret file next to it, a link out of it, and device names.
#include "dos_test_support.h"

namespace pc::dos::testing {
namespace {

class DosSandboxTest : public DosTest {
 protected:
  DosSandboxTest() {
    // <outer>/drive is C:, <outer>/secret.txt lies outside it.
    std::filesystem::path outer = dir.path();
    drive = outer / "drive";
    std::filesystem::create_directories(drive / "sub");
    WriteHostFile(outer / "secret.txt", "secret");
    WriteHostFile(drive / "sub" / "inside.txt", "inside");
    std::filesystem::create_directory_symlink(outer, drive / "out");
    std::filesystem::create_symlink(outer / "secret.txt", drive / "leak.txt");
    std::filesystem::create_symlink(outer / "created.txt", drive / "dangle.txt");
    std::filesystem::create_directory_symlink(drive / "sub", drive / "alias");
    EXPECT_TRUE(machine.dos().MapDrive('C', drive));
  }
  std::filesystem::path drive;
};

TEST_F(DosSandboxTest, EscapeAttemptsStayInsideTheDrive) {
  std::string secret = (dir.path() / "secret.txt").string();
  std::string long_path(130, 'a');
  struct Case {
    std::string name;
    uint16_t open_error;    // opening it for reading
    uint16_t create_error;  // creating it
  } cases[] = {
      {"..\\secret.txt", 2, 0},  // ".." at the root stays at the root
      {"..\\..\\..\\secret.txt", 2, 0},
      {"sub\\..\\..\\secret.txt", 2, 0},
      {"C:\\..\\secret.txt", 2, 0},
      {"../secret.txt", 2, 0},
      {"..\\drive\\sub\\inside.txt", 3, 3},  // the folder's own name means nothing inside
      {secret, 3, 3},                        // a host path is a DOS path on C:
      {"C:" + secret, 3, 3},
      {"\\etc\\passwd", 3, 3},
      {"out\\secret.txt", 5, 5},    // a directory link leading out
      {"leak.txt", 5, 5},           // a file link leading out
      {"dangle.txt", 5, 5},         // a link to a file outside that does not exist yet
      {"CON\\secret.txt", 3, 3},    // a device is not a directory
      {"sub\\" + long_path, 3, 3},  // too long for DOS
      {"D:\\secret.txt", 3, 3},     // no such drive
      {"sub\\inside.txt\\..\\..\\secret.txt", 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Error(CallWithName(0x3D, 0, c.name)), c.open_error) << c.name;
  for (const Case& c : cases) {
    Regs create = CallWithName(0x3C, 0, c.name);
    EXPECT_EQ(Error(create), c.create_error) << c.name;
    if (!create.carry()) Call(0x3E, 0, {.bx = create.ax()});
  }
  // Nothing outside was read, replaced or created, and what was created stayed inside.
  EXPECT_EQ(ReadHostFile(dir.path() / "secret.txt"), "secret");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "created.txt"));
  EXPECT_TRUE(std::filesystem::exists(drive / "secret.txt"));
  std::vector<std::string> outside;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    outside.push_back(e.path().filename().string());
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"drive", "secret.txt"}));
}

TEST_F(DosSandboxTest, NameServicesStayInsideTheDrive) {
  machine.memory().WriteString(FarPtr{scratch, 0x100}.Linear(), "..\\..\\moved.txt");
  EXPECT_EQ(Error(CallWithName(0x56, 0, "sub\\inside.txt", {.di = 0x100, .es = scratch})), 0);
  EXPECT_TRUE(std::filesystem::exists(drive / "moved.txt"));
  EXPECT_EQ(Error(CallWithName(0x41, 0, "leak.txt")), 5);
  EXPECT_EQ(Error(CallWithName(0x41, 0, "out\\secret.txt")), 5);
  EXPECT_EQ(Error(CallWithName(0x43, 1, "out\\secret.txt", {.cx = 1})), 5);
  EXPECT_EQ(Error(CallWithName(0x39, 0, "out\\newdir")), 5);
  EXPECT_EQ(Error(CallWithName(0x3B, 0, "out")), 5);
  EXPECT_EQ(Error(CallWithName(0x3B, 0, "..\\..")), 0);  // the root again
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "secret.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "newdir"));
  // A link that stays inside the drive works like the folder it names.
  uint16_t h = Open("alias\\..\\moved.txt", 0);
  EXPECT_NE(h, 0xFFFF);
  // Searches do not show links that lead out.
  Call(0x1A, 0, {.dx = 0x300, .ds = scratch});
  std::vector<std::string> names;
  for (Regs r = CallWithName(0x4E, 0, "*.*", {.cx = 0x10}); !r.carry(); r = Call(0x4F, 0))
    names.push_back(machine.memory().ReadString(FarPtr{scratch, 0x300 + 30}.Linear()));
  EXPECT_EQ(names, (std::vector<std::string>{"ALIAS", "MOVED.TXT", "SUB"}));
}

TEST_F(DosSandboxTest, DeviceNamesOpenDevicesInAnyDirectory) {
  for (const char* name : {"NUL", "nul.txt", "sub\\NUL", "C:\\SUB\\con.dat", "lpt2", "COM4.X"}) {
    uint16_t h = Open(name, 2);
    ASSERT_NE(h, 0xFFFF) << name;
    EXPECT_TRUE(Call(0x44, 0, {.bx = h}).dx() & 0x80) << name;
    Call(0x3E, 0, {.bx = h});
  }
  // A device in a directory that does not exist is not found, as the directory is not.
  EXPECT_EQ(Error(CallWithName(0x3D, 0, "nodir\\NUL")), 3);
  // COM5 and LPT4 are not devices of DOS 5: ordinary names.
  EXPECT_EQ(Error(CallWithName(0x3D, 0, "COM5")), 2);
  EXPECT_EQ(Error(CallWithName(0x41, 0, "NUL")), 5);
  std::vector<std::string> inside;
  for (const auto& e : std::filesystem::recursive_directory_iterator(drive))
    inside.push_back(e.path().filename().string());
  EXPECT_EQ(std::count(inside.begin(), inside.end(), "nul.txt"), 0);
}

}  // namespace
}  // namespace pc::dos::testing
