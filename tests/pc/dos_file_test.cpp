// DOS files on a host folder through int 21h: handles, reading and writing, seeking,
// truncation, sharing, device information, duplication, names, directories and searches,
// with the error codes DOS gives.
#include <sys/stat.h>

#include <algorithm>

#include "dos_test_support.h"

namespace pc::dos::testing {
namespace {

using DosFileTest = DosTest;

// Follows one file through two handles in turn. The seek results are absolute positions in DX:AX,
// whichever origin the call used.
TEST_F(DosFileTest, CreateWriteSeekReadClose) {
  uint16_t h = Create("c:\\notes.txt");
  ASSERT_NE(h, 0xFFFF);
  EXPECT_EQ(h, 5);  // 0-4 are the standard handles
  EXPECT_EQ(Write(h, "hello, world"), 12);
  // Seek from the end with a negative offset (CX:DX = -5).
  Regs s = Call(0x42, 2, {.bx = h, .cx = 0xFFFF, .dx = 0xFFFB});
  ASSERT_FALSE(s.carry());
  // The file has 12 bytes, so five before the end is position 7, where "world" starts.
  EXPECT_EQ(s.dx() << 16 | s.ax(), 7);
  EXPECT_EQ(Read(h, 100), "world");
  s = Call(0x42, 0, {.bx = h, .cx = 0, .dx = 5});
  EXPECT_EQ(s.ax(), 5);
  // A write of zero bytes cuts the file at the position.
  EXPECT_EQ(Write(h, ""), 0);
  // Error gives 0 for a call that succeeded, so one comparison covers both carry and code.
  EXPECT_EQ(Error(Call(0x3E, 0, {.bx = h})), 0);
  EXPECT_EQ(ReadHostFile(dir.path() / "notes.txt"), "hello");  // created with a lower-case name
  EXPECT_EQ(Error(Call(0x3E, 0, {.bx = h})), 6);               // closed twice

  h = Open("NOTES.TXT", 0);
  ASSERT_NE(h, 0xFFFF);
  EXPECT_EQ(Read(h, 3), "hel");
  // Origin 1 counts from the current position: three bytes were read, so one more gives 4 and
  // leaves only the "o". Reading at the end is no error, it just returns nothing.
  s = Call(0x42, 1, {.bx = h, .cx = 0, .dx = 1});
  EXPECT_EQ(s.ax(), 4);
  EXPECT_EQ(Read(h, 100), "o");
  EXPECT_EQ(Read(h, 100), "");
  // Only origins 0 to 2 exist, so 3 is refused as an invalid function.
  EXPECT_EQ(Error(Call(0x42, 3, {.bx = h})), 1);
}

TEST_F(DosFileTest, NamesMatchHostFilesWithoutRegardToCase) {
  WriteHostFile(dir.path() / "MiXeD.DaT", "abc");
  std::filesystem::create_directory(dir.path() / "SubDir");
  WriteHostFile(dir.path() / "SubDir" / "inner.txt", "in");
  uint16_t h = Open("mixed.dat", 0);
  ASSERT_NE(h, 0xFFFF);
  EXPECT_EQ(Read(h, 10), "abc");
  // Forward slashes separate directories as backslashes do, and case is ignored in the directory
  // part too.
  uint16_t g = Open("C:/SUBDIR/Inner.Txt", 0);
  ASSERT_NE(g, 0xFFFF);
  EXPECT_EQ(Read(g, 10), "in");
  // Names longer than 8.3 are cut as DOS cuts them.
  WriteHostFile(dir.path() / "longname.txt", "cut");
  uint16_t k = Open("LONGNAMEISLONG.TXTX", 0);
  // The base is cut to eight characters and the extension to three, so LONGNAMEISLONG.TXTX finds
  // longname.txt.
  ASSERT_NE(k, 0xFFFF);
  EXPECT_EQ(Read(k, 10), "cut");
}

TEST_F(DosFileTest, ErrorCodes) {
  WriteHostFile(dir.path() / "present.txt", "x");
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    const char* name;
    // The low bits hold the access and bits 4 to 6 the sharing mode. Access 3 and sharing 5 (50h)
    // do not exist, hence error 12 even though the file is there.
    uint8_t mode;
    uint16_t error;
  } cases[] = {
      {"missing.txt", 0, 2},     {"nodir\\file.txt", 0, 3},
      {"folder", 0, 5},          {"present.txt", 3, 12},
      {"present.txt", 0x50, 12}, {"bad|name.txt", 0, 3},
      {"Q:\\present.txt", 0, 3}, {"", 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Error(CallWithName(0x3D, c.mode, c.name)), c.error) << c.name;
  // Handle 19 fits in the table but is closed, while 200 lies beyond its end; both give error 6.
  EXPECT_EQ(Error(Call(0x3E, 0, {.bx = 19})), 6);
  EXPECT_EQ(Error(Call(0x3F, 0, {.bx = 200, .cx = 1})), 6);

  uint16_t ro = Open("present.txt", 0);
  // The Write helper returns a DOS error as a negative count, while Read passes it back through
  // its third argument.
  EXPECT_EQ(Write(ro, "no"), -5);  // opened for reading only
  uint16_t wo = Open("present.txt", 1);
  uint16_t error = 0;
  Read(wo, 1, &error);
  EXPECT_EQ(error, 5);
}

TEST_F(DosFileTest, TwentyHandlesPerProcess) {
  WriteHostFile(dir.path() / "f.txt", "x");
  // Handles 0 to 4 are taken, so fifteen opens fill the table of twenty.
  for (int i = 5; i < 20; ++i) EXPECT_EQ(Open("f.txt", 0), i);
  EXPECT_EQ(Error(CallWithName(0x3D, 0, "f.txt")), 4);
  EXPECT_EQ(Error(CallWithName(0x3C, 0, "g.txt")), 4);
  // A create that fails for want of a handle must not leave an empty file on the host.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "g.txt"));
  Call(0x3E, 0, {.bx = 12});
  // The lowest free handle is given out, which here is the gap just made.
  EXPECT_EQ(Open("f.txt", 0), 12);
}

TEST_F(DosFileTest, DenyWriteSharing) {
  WriteHostFile(dir.path() / "lib.kl", "data");
  // 20h denies writing to others and asks for reading only. Until both such readers are closed,
  // opening for writing, creating over the file and deleting it all fail with error 5.
  uint16_t reader = Open("lib.kl", 0x20);  // read, deny write
  ASSERT_NE(reader, 0xFFFF);
  EXPECT_EQ(Error(CallWithName(0x3D, 0x02, "lib.kl")), 5);  // a writer is refused
  EXPECT_EQ(Error(CallWithName(0x3D, 0x01, "LIB.KL")), 5);
  EXPECT_EQ(Error(CallWithName(0x3C, 0, "lib.kl")), 5);
  EXPECT_EQ(Error(CallWithName(0x41, 0, "lib.kl")), 5);
  uint16_t second = Open("lib.kl", 0x20);  // another reader is fine
  ASSERT_NE(second, 0xFFFF);
  Call(0x3E, 0, {.bx = reader});
  Call(0x3E, 0, {.bx = second});
  uint16_t writer = Open("lib.kl", 0x02);
  ASSERT_NE(writer, 0xFFFF);
  // The conflict is found in the other order too: the deny mode of a new open is checked against
  // the access already granted.
  EXPECT_EQ(Error(CallWithName(0x3D, 0x20, "lib.kl")), 5);  // cannot deny a writer already there
}

TEST_F(DosFileTest, DeviceInformation) {
  WriteHostFile(dir.path() / "plain.txt", "x");
  struct Case {
    const char* name;
    // Bit 7 marks a device. The name decides alone: case, a directory or an extension such as in
    // lpt1.dat makes no difference.
    uint16_t info;
  } cases[] = {{"CON", 0x80D3},     {"nul", 0x8084}, {"c:\\folder\\NUL.TXT", 0x8084},
               {"PRN", 0xA0C0},     {"aux", 0x80C0}, {"COM2", 0x80C0},
               {"lpt1.dat", 0xA0C0}};
  std::filesystem::create_directory(dir.path() / "folder");
  for (const Case& c : cases) {
    uint16_t h = Open(c.name, 2);
    ASSERT_NE(h, 0xFFFF) << c.name;
    Regs r = Call(0x44, 0x00, {.bx = h});
    EXPECT_EQ(r.dx(), c.info) << c.name;
    Call(0x3E, 0, {.bx = h});
  }
  for (uint16_t h : {0, 1, 2}) EXPECT_TRUE(Call(0x44, 0x00, {.bx = h}).dx() & 0x80) << h;
  uint16_t f = Open("plain.txt", 2);
  // For a file the low bits are the drive, 2 for C:, and bit 6 stays set until the first write, so
  // 42h becomes 02h.
  EXPECT_EQ(Call(0x44, 0x00, {.bx = f}).dx(), 0x0042);  // drive C:, not written yet
  Write(f, "y");
  EXPECT_EQ(Call(0x44, 0x00, {.bx = f}).dx(), 0x0002);
  EXPECT_EQ(Error(Call(0x44, 0x00, {.bx = 99})), 6);
  // Opening NUL with an extension or in a folder must reach the device, not make a host file of
  // that name.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "NUL.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "folder" / "nul.txt"));
}

TEST_F(DosFileTest, ConsoleHandlesReachTheSink) {
  std::string out, err;
  machine.dos().SetConsoleSink(
      [&](int handle, std::string_view text) { (handle == 2 ? err : out).append(text); });
  Write(1, "to stdout ");
  Write(2, "to stderr");
  uint16_t con = Open("CON", 1);
  Write(con, "via CON");
  uint16_t nul = Open("NUL", 1);
  // NUL reports all nine bytes as written, though none of them reaches the sink.
  EXPECT_EQ(Write(nul, "discarded"), 9);
  // A duplicate of standard output writes where it does; redirecting 1 to a file moves 02h.
  Regs dup = Call(0x45, 0, {.bx = 1});
  Write(dup.ax(), "!");
  uint16_t file = Create("redirect.txt");
  // 46h makes handle CX refer to what BX refers to, so handle 1 now means the file. 02h writes to
  // handle 1, and its "R" is therefore missing from the console text.
  Call(0x46, 0, {.bx = file, .cx = 1});
  Call(0x02, 0, {.dx = 'R'});
  EXPECT_EQ(out, "to stdout via CON!");
  EXPECT_EQ(err, "to stderr");
  // Both handles refer to the file after the redirection, so both are closed before the host file
  // is read.
  Call(0x3E, 0, {.bx = 1});
  Call(0x3E, 0, {.bx = file});
  EXPECT_EQ(ReadHostFile(dir.path() / "redirect.txt"), "R");
}

TEST_F(DosFileTest, DeleteRenameAndAttributes) {
  WriteHostFile(dir.path() / "old.txt", "1");
  // 56h takes the new name at ES:DI, so it needs a place of its own in the scratch block beside
  // the old name.
  machine.memory().WriteString(FarPtr{scratch, 0x100}.Linear(), "NEW.TXT");
  Regs r = CallWithName(0x56, 0, "old.txt", {.di = 0x100, .es = scratch});
  EXPECT_EQ(Error(r), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.txt"));
  EXPECT_EQ(Error(CallWithName(0x56, 0, "old.txt", {.di = 0x100, .es = scratch})), 2);
  WriteHostFile(dir.path() / "other.txt", "2");
  // A rename never replaces an existing file: the target is there from the first rename, so the
  // answer is error 5.
  EXPECT_EQ(Error(CallWithName(0x56, 0, "other.txt", {.di = 0x100, .es = scratch})), 5);

  Regs a = CallWithName(0x43, 0, "new.txt");
  EXPECT_EQ(Error(a), 0);
  EXPECT_EQ(a.cx(), 0x20);
  EXPECT_EQ(Error(CallWithName(0x43, 1, "new.txt", {.cx = 0x01})), 0);
  // Only the read-only bit was asked for, yet the archive bit 20h is still reported, giving 21h.
  EXPECT_EQ(CallWithName(0x43, 0, "new.txt").cx(), 0x21);
  EXPECT_EQ(Error(CallWithName(0x3D, 2, "new.txt")), 5);  // read-only
  EXPECT_EQ(Error(CallWithName(0x41, 0, "new.txt")), 5);
  // Read-only has to be cleared first, or the delete below would fail with error 5 as it did
  // above.
  EXPECT_EQ(Error(CallWithName(0x43, 1, "new.txt", {.cx = 0x20})), 0);
  EXPECT_EQ(Error(CallWithName(0x41, 0, "new.txt")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.txt"));
  EXPECT_EQ(Error(CallWithName(0x41, 0, "new.txt")), 2);
  // A missing directory gives 3, while a missing file in an existing directory gives 2.
  EXPECT_EQ(Error(CallWithName(0x43, 0, "gone\\x.txt")), 3);
}

TEST_F(DosFileTest, DirectoriesAndCurrentDirectory) {
  EXPECT_EQ(Error(CallWithName(0x39, 0, "c:\\Games")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "games"));
  EXPECT_EQ(Error(CallWithName(0x39, 0, "GAMES")), 5);
  EXPECT_EQ(Error(CallWithName(0x39, 0, "none\\sub")), 3);
  EXPECT_EQ(Error(CallWithName(0x3B, 0, "games")), 0);
  // Drive 0 means the current one, and the path is written to DS:SI. It comes back in upper case
  // without drive letter or leading backslash.
  Regs cwd = Call(0x47, 0, {.dx = 0, .si = 0x200, .ds = scratch});
  EXPECT_EQ(Error(cwd), 0);
  EXPECT_EQ(machine.memory().ReadString(FarPtr{scratch, 0x200}.Linear()), "GAMES");
  EXPECT_EQ(Error(Call(0x47, 0, {.dx = 4, .si = 0x200, .ds = scratch})), 15);  // D: unmapped
  // Relative names now start in C:\GAMES.
  uint16_t h = Create("score.dat");
  Call(0x3E, 0, {.bx = h});
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "games" / "score.dat"));
  // The directory also holds score.dat here, so error 16 shows that being current is checked
  // before being empty. After moving up, the same call gives 5.
  EXPECT_EQ(Error(CallWithName(0x3A, 0, "\\games")), 16);  // the current directory
  EXPECT_EQ(Error(CallWithName(0x3B, 0, "..")), 0);
  EXPECT_EQ(Error(CallWithName(0x3A, 0, "games")), 5);  // not empty
  EXPECT_EQ(Error(CallWithName(0x41, 0, "games\\score.dat")), 0);
  EXPECT_EQ(Error(CallWithName(0x3A, 0, "games")), 0);
  EXPECT_EQ(Error(CallWithName(0x3A, 0, "games")), 3);
  EXPECT_EQ(Error(CallWithName(0x3B, 0, "nowhere")), 3);
}

TEST_F(DosFileTest, DrivesAndFreeSpace) {
  EXPECT_EQ(Call(0x19, 0).al(), 2);
  TempDir other;
  ASSERT_TRUE(machine.dos().MapDrive('e', other.path()));
  // 19h and 0Eh count drives from 0, so 4 is E:, while 36h below counts from 1 and takes 3 for C:.
  // AL returns the number of drives, A: to E:.
  Regs sel = Call(0x0E, 0, {.dx = 4});
  EXPECT_EQ(sel.al(), 5);
  EXPECT_EQ(Call(0x19, 0).al(), 4);
  Call(0x0E, 0, {.dx = 20});  // unmapped: stays on E:
  EXPECT_EQ(Call(0x19, 0).al(), 4);
  Regs space = Call(0x36, 0, {.dx = 3});
  EXPECT_NE(space.ax(), 0xFFFF);
  EXPECT_EQ(space.cx(), 512);
  EXPECT_LE(space.bx(), space.dx());
  EXPECT_GT(space.dx(), 0);
  // AX is sectors per cluster and CX bytes per sector, so the product is the cluster size, at most
  // 32 KB.
  EXPECT_LE(uint32_t{space.ax()} * space.cx(), 32768u);
  // An unmapped drive is reported by FFFFh in AX.
  EXPECT_EQ(Call(0x36, 0, {.dx = 10}).ax(), 0xFFFF);
}

TEST_F(DosFileTest, FindFirstAndNext) {
  // "Long Name.txt" has no 8.3 form and must stay out of both listings, though *.TXT would seem to
  // match it.
  for (const char* name : {"b.txt", "A.TXT", "c.dat", "Long Name.txt"})
    WriteHostFile(dir.path() / name, "12345");
  std::filesystem::create_directory(dir.path() / "sub");
  // Sets the transfer area at scratch:300h. Each match is stored there, with the size at offset 26
  // and the name at offset 30, and 4Fh continues the search from it.
  Call(0x1A, 0, {.dx = 0x300, .ds = scratch});
  auto found = [&]() { return machine.memory().ReadString(FarPtr{scratch, 0x300 + 30}.Linear()); };
  std::vector<std::string> names;
  for (Regs r = CallWithName(0x4E, 0, "*.TXT"); !r.carry(); r = Call(0x4F, 0))
    names.push_back(found());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Error(Call(0x4F, 0)), 18);
  // The failed 4Fh left the last match in place, so its size of five bytes can still be read.
  EXPECT_EQ(machine.memory().Read32(FarPtr{scratch, 0x300 + 26}.Linear()), 5u);

  names.clear();
  // Attribute 10h adds directories to the ordinary files. The root has no dot entries, whereas the
  // search in SUB starts with ".".
  for (Regs r = CallWithName(0x4E, 0, "*.*", {.cx = 0x10}); !r.carry(); r = Call(0x4F, 0))
    names.push_back(found());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "SUB"}));
  EXPECT_EQ(Error(CallWithName(0x4E, 0, "*.xyz")), 18);
  EXPECT_EQ(Error(CallWithName(0x4E, 0, "nodir\\*.*")), 3);
  Regs in_sub = CallWithName(0x4E, 0, "sub\\*.*", {.cx = 0x10});
  EXPECT_EQ(Error(in_sub), 0);
  EXPECT_EQ(found(), ".");
}

}  // namespace
}  // namespace pc::dos::testing

namespace pc::dos::testing {
namespace {

TEST_F(DosFileTest, ExtendedOpenCreateNewAndMoreHandles) {
  machine.memory().WriteString(FarPtr{scratch, 0x80}.Linear(), "EXT.TXT");
  // The low digit of the action says what to do if the file exists (1 open, 2 replace), the high
  // digit if it is missing (1 create). 01h therefore only opens, 10h only creates, and 12h does
  // either.
  auto ext = [&](uint16_t action) {
    return Call(0x6C, 0, {.bx = 2, .cx = 0, .dx = action, .si = 0x80, .ds = scratch});
  };
  EXPECT_EQ(Error(ext(0x01)), 2);  // open only: missing
  Regs made = ext(0x10);           // create only
  ASSERT_FALSE(made.carry());
  // CX tells what happened: 1 opened, 2 created, 3 replaced.
  EXPECT_EQ(made.cx(), 2);
  Write(made.ax(), "abc");
  Call(0x3E, 0, {.bx = made.ax()});
  EXPECT_EQ(Error(ext(0x10)), 80);  // exists
  Regs opened = ext(0x01);
  EXPECT_EQ(opened.cx(), 1);
  EXPECT_EQ(Read(opened.ax(), 10), "abc");
  Call(0x3E, 0, {.bx = opened.ax()});
  Regs replaced = ext(0x12);
  EXPECT_EQ(replaced.cx(), 3);
  Call(0x3E, 0, {.bx = replaced.ax()});
  EXPECT_EQ(ReadHostFile(dir.path() / "ext.txt"), "");
  EXPECT_EQ(Error(CallWithName(0x5B, 0, "ext.txt")), 80);

  // 67h moves the handle table out of the PSP; handles past 20 then work.
  ASSERT_EQ(Error(Call(0x67, 0, {.bx = 30})), 0);
  uint16_t psp = machine.dos().current_psp();
  EXPECT_EQ(machine.memory().Read16(FarPtr{psp, 0x32}), 30);
  std::vector<uint16_t> handles;
  // The table now has 30 entries with five in use, so 25 opens end at handle 29 and the next one
  // fails with error 4.
  for (int i = 0; i < 25; ++i) handles.push_back(Open("ext.txt", 0));
  EXPECT_EQ(handles.back(), 29);
  EXPECT_EQ(Error(CallWithName(0x3D, 0, "ext.txt")), 4);
  for (uint16_t h : handles) EXPECT_EQ(Error(Call(0x3E, 0, {.bx = h})), 0);
}

TEST_F(DosFileTest, FileDateAndTime) {
  uint16_t h = Create("stamp.txt");
  // 1994-06-01 10:00:00
  uint16_t date = (1994 - 1980) << 9 | 6 << 5 | 1, time = 10 << 11;
  // The date packs 14 years since 1980, month 6 and day 1 into 1CC1h, the time packs hour 10 into
  // 5000h. AL 1 sets the stamp and AL 0 reads it back.
  ASSERT_EQ(Error(Call(0x57, 1, {.bx = h, .cx = time, .dx = date})), 0);
  Regs r = Call(0x57, 0, {.bx = h});
  EXPECT_EQ(r.dx(), date);
  EXPECT_EQ(r.cx(), time);
  EXPECT_EQ(Error(Call(0x57, 0, {.bx = 77})), 6);
}

}  // namespace
}  // namespace pc::dos::testing

namespace pc::dos::testing {
namespace {

// Names with bytes 80h and above are code page 437 on the DOS side and UTF-8 on the host, in
// both directions; a host name with a character outside the code page has no DOS name.
TEST_F(DosFileTest, NamesWithHighBytesRoundTripAsUtf8) {
  // The literal is split because B and E are hex digits and would otherwise be read as part of the
  // escape.
  uint16_t h = Create(
      "\x84"
      "BER.TXT");  // ä
  ASSERT_NE(h, 0xFFFF);
  Call(0x3E, 0, {.bx = h});
  // ä is 84h in code page 437 and the two bytes C3 A4 in UTF-8. The ASCII letters become lower
  // case on the host.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "\xC3\xA4"
                                                   "ber.txt"));
  WriteHostFile(dir.path() /
                    "\xCE\xA9"
                    "mega.txt",
                "x");  // Ω
  WriteHostFile(dir.path() /
                    "\xE2\x82\xAC"
                    "uro.txt",
                "x");                              // €, not in the code page
  WriteHostFile(dir.path() / "bad\xFF.txt", "x");  // not UTF-8
  Call(0x1A, 0, {.dx = 0x300, .ds = scratch});
  std::vector<std::string> names;
  for (Regs r = CallWithName(0x4E, 0, "*.*"); !r.carry(); r = Call(0x4F, 0))
    names.push_back(machine.memory().ReadString(FarPtr{scratch, 0x300 + 30}.Linear()));
  // Sorted so that the comparison does not depend on the order in which the search returns names
  // with high bytes.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\x84"
                                             "BER.TXT",
                                             "\xEA"
                                             "MEGA.TXT"}));
  // The opposite direction to the create above: EAh has to find the Ω file that the host made.
  EXPECT_NE(Open("\xEA"
                 "MEGA.TXT",
                 0),
            0xFFFF);
}

}  // namespace
}  // namespace pc::dos::testing
