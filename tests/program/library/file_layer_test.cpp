// The file layer on the virtual PC's DOS: canonical names and file numbers, modes, user
// counts, substitution tables, and the recency chain under a shortage of DOS handles.
#include <gtest/gtest.h>

#include <map>

#include "library/canonical_name.h"
#include "library/substitution.h"
#include "library_test_support.h"

namespace kesto::testing {
namespace {

TEST(CanonicalName, Cases) {
  const std::map<char, std::string> current = {{'C', "GAMES\\KESTO"}, {'D', ""}};
  auto directory_of = [&](char d) -> std::optional<std::string> {
    auto it = current.find(d);
    if (it == current.end()) return std::nullopt;
    return it->second;
  };
  const struct {
    const char* name;
    std::optional<std::string> canonical;
  } cases[] = {
      {"a.txt", "C:\\GAMES\\KESTO\\A.TXT"},
      {"\\x\\y.txt", "C:\\X\\Y.TXT"},
      {"d:pic.pcx", "D:\\PIC.PCX"},
      {"D:\\Pic.Pcx", "D:\\PIC.PCX"},
      {"..\\b", "C:\\GAMES\\B"},
      {"..\\..\\..\\..\\a", "C:\\A"},
      {".\\.\\sub\\.\\b", "C:\\GAMES\\KESTO\\SUB\\B"},
      {"c:/x/../y", "C:\\Y"},
      {"sub\\", "C:\\GAMES\\KESTO\\SUB"},
      {"c:", "C:\\GAMES\\KESTO"},
      {"d:", "D:\\"},
      {"\\", "C:\\"},
      {"x\\\\y", "C:\\GAMES\\KESTO\\X\\Y"},
      {"e:a", std::nullopt},
      {"1:a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalName(c.name, 'C', directory_of), c.canonical) << c.name;
  }
}

using FileLayerTest = LibraryTest;

TEST_F(FileLayerTest, OneFileOneNumberHoweverItIsNamed) {
  std::filesystem::create_directory(Host("sub"));
  WriteHost(Host("data.txt"), "data");
  WriteHost(Host("sub/other.txt"), "other");
  const uint16_t k = files_->FileOpen("data.txt", "rb");
  ASSERT_GE(k, kFirstTableFile);
  EXPECT_EQ(files_->FileOpen("C:\\DATA.TXT", "rb"), k);
  EXPECT_EQ(files_->FileOpen("sub\\..\\.\\Data.Txt", "r"), k);
  EXPECT_EQ(files_->NameOf(k), "C:\\DATA.TXT");
  const uint16_t other = files_->FileOpen("sub/other.txt", "rb");
  EXPECT_EQ(other, k + 1);
  // a failed open takes no number
  EXPECT_EQ(files_->FileOpen("missing.txt", "rb"), 0);
  EXPECT_EQ(files_->dos_error(), kDosFileNotFound);
  EXPECT_EQ(files_->next_number(), other + 1);
  // a closed file keeps its number
  files_->FileClose(k);
  EXPECT_EQ(files_->DosHandleOf(k), 0);
  EXPECT_EQ(files_->FileOpen("data.txt", "rb"), k);
  EXPECT_EQ(ReadText(k), "data");
}

TEST_F(FileLayerTest, ModesCreateTruncateAppendAndShareThePosition) {
  const uint16_t w = files_->FileOpen("out.txt", "wb");
  ASSERT_NE(w, 0);
  EXPECT_EQ(WriteText(w, "hello"), 5);
  EXPECT_EQ(WriteText(w, ""), 0);
  files_->FileClose(w);
  EXPECT_EQ(ReadHost(Host("out.txt")), Bytes({'h', 'e', 'l', 'l', 'o'}));
  // append: write positioned at the end
  EXPECT_EQ(files_->FileOpen("out.txt", "ab"), w);
  EXPECT_EQ(WriteText(w, " you"), 4);
  files_->FileClose(w);
  EXPECT_EQ(ReadHost(Host("out.txt")).size(), 9u);
  // read and write without create keeps the data; the second open starts at the start
  EXPECT_EQ(files_->FileOpen("out.txt", "r+w"), w);
  EXPECT_EQ(ReadText(w, 5), "hello");
  EXPECT_EQ(files_->FileOpen("out.txt", "r+w"), w);
  EXPECT_EQ(ReadText(w, 3), "hel");
  EXPECT_EQ(files_->FileSeek(w, -2, 2), 7);
  EXPECT_EQ(ReadText(w), "ou");
  // create again truncates
  EXPECT_EQ(files_->FileOpen("out.txt", "wb"), w);
  files_->FileClose(w);
  EXPECT_EQ(ReadHost(Host("out.txt")).size(), 0u);
  // "wr": create, then read and write
  const uint16_t rw = files_->FileOpen("both.txt", "wr");
  EXPECT_EQ(WriteText(rw, "abc"), 3);
  EXPECT_EQ(files_->FileSeek(rw, 0, 0), 0);
  EXPECT_EQ(ReadText(rw), "abc");
  // append without the file fails
  EXPECT_EQ(files_->FileOpen("nofile.txt", "ab"), 0);
}

TEST_F(FileLayerTest, ErrorsAreReturnedAndTaken) {
  EXPECT_EQ(files_->FileOpen("x.txt", "b"), 0);  // no mode letter
  EXPECT_TRUE(files_->TakeDosError());
  EXPECT_FALSE(files_->TakeDosError());
  EXPECT_EQ(files_->FileOpen("", "rb"), 0);
  EXPECT_EQ(files_->dos_error(), kDosFileNotFound);
  EXPECT_EQ(files_->FileRead(1234, Buffer(), 4), kReadError);
  EXPECT_EQ(files_->dos_error(), kDosInvalidHandle);
  EXPECT_EQ(files_->FileSeek(99, 0, 0), -1);
  files_->set_dos_error(kDosNoMoreFiles);
  EXPECT_FALSE(files_->TakeDosError());
  EXPECT_EQ(files_->dos_error(), 0);
  // writing to a file opened for reading is a DOS error
  WriteHost(Host("ro.txt"), "ro");
  const uint16_t k = files_->FileOpen("ro.txt", "rb");
  EXPECT_EQ(WriteText(k, "no"), kReadError);
  EXPECT_TRUE(files_->TakeDosError());
}

TEST_F(FileLayerTest, SubstitutionCodesWritesAndDecodesReadsLeavingTheBufferAlone) {
  RandomGenerator g;
  const SubstitutionTables t = BuildSubstitution(g, 0x12345678);
  machine_.memory().Write32(0x046C, 0xABCDE);  // BIOS tick count
  const uint16_t k = files_->FileOpen("s.bin", "wr");
  files_->FileSetSeed(k, 0x12345678);
  EXPECT_TRUE(files_->HasTables(k));
  EXPECT_EQ(random_.state(), 0xABCDEu);  // the shared generator is reseeded from the ticks
  EXPECT_EQ(WriteText(k, "plain"), 5);
  EXPECT_EQ(Got(5), "plain");
  files_->FileClose(k);
  const Bytes stored = ReadHost(Host("s.bin"));
  ASSERT_EQ(stored.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(stored[i], t.code[uint8_t("plain"[i])]);
  // reading back: reopening drops the tables, so set them again
  EXPECT_EQ(files_->FileOpen("s.bin", "rb"), k);
  EXPECT_FALSE(files_->HasTables(k));
  files_->FileSetSeed(k, 0x12345678);
  EXPECT_EQ(ReadText(k), "plain");
  files_->FileSetSeed(k, 0);
  EXPECT_FALSE(files_->HasTables(k));
  files_->FileSeek(k, 0, 0);
  const std::string raw = ReadText(k);
  EXPECT_EQ(Bytes(raw.begin(), raw.end()), stored);
  files_->FileClose(k);
  EXPECT_EQ(memory_.live(), 3u);  // the file, reverse and name tables: the tables were freed
}

TEST_F(FileLayerTest, UsersKeepAClosedFileOpenUntilTheLastDrops) {
  WriteHost(Host("lib.kl"), "library");
  const uint16_t k = files_->FileOpen("lib.kl", "rb");
  files_->FileAddUser(k);
  files_->FileAddUser(k);
  files_->FileClose(k);
  EXPECT_NE(files_->DosHandleOf(k), 0);
  EXPECT_TRUE(files_->FlagsOf(k) & file_flags::kCloseRequested);
  EXPECT_EQ(ReadText(k, 3), "lib");  // still readable by its users
  files_->FileDropUser(k);
  EXPECT_NE(files_->DosHandleOf(k), 0);
  files_->FileDropUser(k);
  EXPECT_EQ(files_->DosHandleOf(k), 0);
  EXPECT_EQ(files_->UserCount(k), 0u);
  files_->FileDropUser(k);  // no users left: nothing happens
  EXPECT_EQ(files_->UserCount(k), 0u);
  // a user without a close request keeps the file open
  EXPECT_EQ(files_->FileOpen("lib.kl", "rb"), k);
  files_->FileAddUser(k);
  files_->FileDropUser(k);
  EXPECT_NE(files_->DosHandleOf(k), 0);
}

TEST_F(FileLayerTest, RecencyChainAbsorbsAShortageOfDosHandles) {
  // The process has 20 DOS handles, 5 of them standard: open files until DOS runs out.
  std::vector<uint16_t> numbers;
  for (int i = 0;; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    WriteHost(Host(name), "file " + std::to_string(i));
    const uint16_t k = files_->FileOpen(name, "rb");
    if (k == 0) {
      EXPECT_EQ(files_->dos_error(), kDosTooManyOpenFiles);
      break;
    }
    numbers.push_back(k);
    ASSERT_LT(i, 40);
  }
  ASSERT_EQ(numbers.size(), 15u);
  EXPECT_EQ(files_->RecencyOrder().size(), 15u);
  EXPECT_EQ(files_->RecencyOrder().front(), files_->DosHandleOf(numbers[0]));
  // files 0, 1 and 2 are closed but still have users (as a library mapped onto handles)
  for (int i : {0, 1, 2}) {
    files_->FileAddUser(numbers[i]);
    files_->FileClose(numbers[i]);
  }
  EXPECT_EQ(ReadText(numbers[0], 6), "file 0");  // file 0 becomes the most recent
  // the next open closes the least recently used file whose close was requested: file 1
  WriteHost(Host("new.txt"), "new");
  const uint16_t extra = files_->FileOpen("new.txt", "rb");
  ASSERT_NE(extra, 0);
  EXPECT_EQ(files_->DosHandleOf(numbers[1]), 0);
  EXPECT_NE(files_->DosHandleOf(numbers[0]), 0);
  EXPECT_NE(files_->DosHandleOf(numbers[2]), 0);
  EXPECT_EQ(ReadText(extra), "new");
  // file 1 is reopened by name when used, taking file 2's handle in turn
  EXPECT_EQ(files_->FileSeek(numbers[1], 5, 0), 5);
  EXPECT_EQ(ReadText(numbers[1]), "1");
  EXPECT_EQ(files_->DosHandleOf(numbers[2]), 0);
  EXPECT_EQ(files_->RecencyOrder().back(), files_->DosHandleOf(numbers[1]));
  // opening file 2 again withdraws its close request and takes file 0's handle; file 1,
  // reopened by use, still has its close request and goes next
  EXPECT_EQ(files_->FileOpen("f2.txt", "rb"), numbers[2]);
  EXPECT_EQ(files_->DosHandleOf(numbers[0]), 0);
  WriteHost(Host("last.txt"), "x");
  EXPECT_NE(files_->FileOpen("last.txt", "rb"), 0);
  EXPECT_EQ(files_->DosHandleOf(numbers[1]), 0);
  // now no file can give its handle up
  WriteHost(Host("past.txt"), "x");
  EXPECT_EQ(files_->FileOpen("past.txt", "rb"), 0);
  EXPECT_EQ(files_->dos_error(), kDosTooManyOpenFiles);
  EXPECT_EQ(ReadText(numbers[0]), "<error>");
  // every file still reads once handles are free again
  files_->FileClose(numbers[5]);
  EXPECT_EQ(ReadText(numbers[0], 6), "file 0");
}

TEST_F(FileLayerTest, CloseAllClosesEveryDosHandleAndFreesTheTables) {
  for (int i = 0; i < 15; ++i) {
    WriteHost(Host("f" + std::to_string(i)), "x");
    ASSERT_NE(files_->FileOpen("f" + std::to_string(i), "rb"), 0);
  }
  files_->FileSetSeed(kFirstTableFile, 77);
  files_->FileCloseAll();
  EXPECT_FALSE(files_->started());
  EXPECT_EQ(memory_.live(), 0u);
  EXPECT_EQ(memory_.open_count(), 0);
  // all 15 DOS handles are free again
  for (int i = 0; i < 15; ++i) {
    EXPECT_NE(dos_->Open("C:\\F" + std::to_string(i), kOpenRead).value, 0u);
  }
  EXPECT_TRUE(files_->Start());
  EXPECT_EQ(files_->next_number(), kFirstTableFile);
}

TEST_F(FileLayerTest, StandardHandlesGoStraightToDos) {
  std::string captured;
  machine_.dos().SetConsoleSink([&](int handle, std::string_view text) {
    if (handle == 1) captured += text;
  });
  EXPECT_EQ(WriteText(1, "to the console"), 14);
  EXPECT_EQ(captured, "to the console");
  files_->FileClose(1);  // standard handles are never closed
  EXPECT_EQ(WriteText(1, "!"), 1);
}

TEST_F(FileLayerTest, TheTableHoldsNumbersUpTo2047) {
  std::string last;
  for (uint16_t k = kFirstTableFile; k < kFileTableEntries; ++k) {
    // 64 files a folder keeps DOS's name searches short
    const std::string folder = "d" + std::to_string(k / 64);
    if (k % 64 == 0 || k == kFirstTableFile) std::filesystem::create_directory(Host(folder));
    last = folder + "\\n" + std::to_string(k);
    WriteHost(Host(folder + "/n" + std::to_string(k)), "");
    ASSERT_EQ(files_->FileOpen(last, "rb"), k);
    files_->FileClose(k);
  }
  WriteHost(Host("more"), "");
  EXPECT_EQ(files_->FileOpen("more", "rb"), 0);
  EXPECT_EQ(files_->FileOpen(last, "rb"), kFileTableEntries - 1);
}

TEST_F(FileLayerTest, NoMemoryForANameFailsTheOpen) {
  WriteHost(Host("a"), "a");
  memory_.exhausted = true;
  EXPECT_EQ(files_->FileOpen("a", "rb"), 0);
  EXPECT_EQ(files_->dos_error(), kDosNoMemory);
  memory_.exhausted = false;
  EXPECT_EQ(files_->FileOpen("a", "rb"), kFirstTableFile);
}

}  // namespace
}  // namespace kesto::testing
