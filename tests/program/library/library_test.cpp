// Opening libraries on the virtual PC: the format cases through the file layer, scrambled
// members read back as stored, programs with a library appended, OpenInput's library-first
// search with default extensions, tracking, and openkl/resetkl.
#include <gtest/gtest.h>

#include "library/bound_image.h"
#include "library/library_format.h"
#include "library_test_support.h"

namespace kesto::testing {
namespace {

Bytes Built(const std::vector<LibraryMember>& members, LibraryLayout layout = {}) {
  BuiltLibrary lib = BuildLibrary(members, layout);
  EXPECT_EQ(lib.error, "");
  return lib.bytes;
}

// The text is copied into the member, so a temporary string such as the 700 characters of
// castle.pic may be passed.
LibraryMember Member(std::string name, std::string_view text) {
  return {std::move(name), Bytes(text.begin(), text.end())};
}

const std::vector<LibraryMember> kMembers = {
    Member("intro.txt", "text 'intro'\r\n"), Member("castle.pic", std::string(700, 'c')),
    Member("menu.txt", "menu script"), Member("tune.snd", "notes")};

// Fixture for the tests below. MemberText turns a lookup or read that fails into a marker text, so
// a plain string comparison covers finding, positioning and decoding together.
class LibraryOpenTest : public LibraryTest {
 protected:
  // The member's content read through the file layer from where FindMember left the file.
  std::string MemberText(std::string_view name) {
    // FindMember returns the member's size and leaves the file at its first byte. Nothing may move
    // that position before the reads below, which simply continue from it.
    const uint32_t n = library_->FindMember(name);
    if (n == 0) return "<none>";
    std::string text;
    for (uint32_t done = 0; done < n;) {
      // Reads go in parts of at most 512 bytes: castle.pic with its 700 takes one of 512 and one
      // of 188, which also checks that decoding carries on correctly across reads.
      const uint16_t part = static_cast<uint16_t>(std::min<uint32_t>(n - done, 512));
      const std::string got = ReadText(library_->library_number(), part);
      if (got.size() != part) return "<short>";
      text += got;
      done += part;
    }
    return text;
  }
};

TEST_F(LibraryOpenTest, FormatCasesThroughTheFileLayer) {
  // Gives the length word all the bytes it could ask for, so a refusal is due to the length itself
  // and not to a short file.
  auto with_length = [](uint16_t length) {
    Bytes b = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    b.resize(2 + 34817, 0);
    return b;
  };
  const Bytes whole = Built(kMembers);
  const struct {
    const char* what;
    Bytes file;
    int32_t result;  // 1: a file number
    size_t members;
  } cases[] = {
      {"empty", Built({}), 1, 0},
      {"one block", Built(kMembers), 1, 4},
      {"linked blocks", Built(kMembers, {0, 1}), 1, 4},
      {"scrambled linked blocks", Built(kMembers, {0x5A5A, 3}), 1, 4},
      {"block length 16", with_length(16), -1, 0},
      {"block length 34,817", with_length(34817), -1, 0},
      {"cut short", Bytes(whole.begin(), whole.begin() + 30), -1, 0},
  };
  for (const auto& c : cases) {
    WriteHost(Host("case.kl"), c.file);
    // The same name is written and opened again on each pass, so the new content must replace the
    // directory of the pass before.
    const int32_t result = library_->OpenLibrary("case.kl");
    if (c.result == 1) {
      EXPECT_GE(result, kFirstTableFile) << c.what;
      // One entry more than the members, for the end entry, which the empty library has as well.
      // Links are not kept: four members in linked blocks still give five entries.
      EXPECT_EQ(library_->DirectoryBytes().size(), (c.members + 1) * kEntryBytes) << c.what;
    } else {
      EXPECT_EQ(result, c.result) << c.what;
      // A failed open leaves no library current, not even the one opened on the pass before.
      EXPECT_EQ(library_->library_number(), 0) << c.what;
    }
  }
  // A file that is not there gives 0, while one that is there but has a bad directory gives -1.
  EXPECT_EQ(library_->OpenLibrary("missing.kl"), 0);
  library_->CloseLibrary();
  files_->FileCloseAll();
  // Failed opens count here too: whatever they allocated must have been given back.
  EXPECT_EQ(memory_.live(), 0u);
}

TEST_F(LibraryOpenTest, MembersReadBackAsStoredPlainAndScrambled) {
  for (uint16_t seed : {0, 1, 0xBEEF}) {
    SCOPED_TRACE(seed);
    WriteHost(Host("show.kl"), Built(kMembers, {seed, 2}));
    ASSERT_GT(library_->OpenLibrary("show.kl"), 0);
    // Seed 0 means plain bytes, so no substitution tables are set on the file.
    EXPECT_EQ(files_->HasTables(library_->library_number()), seed != 0);
    for (const LibraryMember& m : kMembers) {
      EXPECT_EQ(MemberText(m.name), std::string(m.content.begin(), m.content.end())) << m.name;
    }
    EXPECT_EQ(MemberText("CASTLE.PIC").size(), 700u);  // names are lower-cased first
    // FindMember adds no extension; trying the defaults is left to OpenInput.
    EXPECT_EQ(MemberText("castle"), "<none>");
    // Both intro.txt and menu.txt match, and the one that comes first in the directory wins.
    EXPECT_EQ(library_->FirstMemberWithExtension(".txt"), "intro.txt");
    EXPECT_EQ(library_->FirstMemberWithExtension(".snd"), "tune.snd");
    EXPECT_EQ(library_->FirstMemberWithExtension(".pcx"), std::nullopt);
  }
}

TEST_F(LibraryOpenTest, OpeningTheLibraryFileByNameKeepsItsMembersReadable) {
  WriteHost(Host("show.kl"), Built(kMembers, {0x4321, 0}));
  ASSERT_GT(library_->OpenLibrary("show.kl"), 0);
  const std::vector<std::string_view> none;
  // The file layer gives one file one number, so this reopens the library's own file, and a reopen
  // drops its substitution tables. They must be in place again afterwards, or menu.txt would come
  // back scrambled.
  EXPECT_GT(library_->OpenInput("show.kl", none), 0u);
  EXPECT_EQ(library_->current_input(), library_->library_number());
  EXPECT_EQ(MemberText("menu.txt"), "menu script");
}

TEST_F(LibraryOpenTest, AProgramWithALibraryBehindItOpensItOnlyUnderItsExeName) {
  Bytes program = MakeBoundImage({"show.exe", false});
  const Bytes lib = Built(kMembers, {0x77, 0});
  program.insert(program.end(), lib.begin(), lib.end());
  WriteHost(Host("show.exe"), program);
  WriteHost(Host("show.dat"), program);
  ASSERT_GT(library_->OpenLibrary("SHOW.EXE"), 0);
  // The library starts right behind the program image, so member offsets count from this base and
  // not from the start of the file.
  EXPECT_EQ(library_->base(), kBoundImageBytes);
  EXPECT_EQ(MemberText("menu.txt"), "menu script");
  // The same bytes without the exe extension are read as a library from byte 0, where the program
  // header stands.
  EXPECT_EQ(library_->OpenLibrary("show.dat"), -1);
  EXPECT_EQ(library_->library_number(), 0);
}

TEST_F(LibraryOpenTest, OpenInputTriesTheLibraryThenTheDiskWithDefaultExtensions) {
  WriteHost(Host("show.kl"), Built(kMembers));
  WriteHost(Host("castle.pic"), "the disk castle");
  WriteHost(Host("extra.txt"), "from disk");
  WriteHost(Host("empty.txt"), "");
  const std::vector<std::string_view> scripts = {".txt"};
  const std::vector<std::string_view> loads = {".grp", ".txt", ".hlp", ".snd"};
  ASSERT_GT(library_->OpenLibrary("show.kl"), 0);
  const uint16_t lib = library_->library_number();
  const struct {
    const char* name;
    const std::vector<std::string_view>* extensions;
    uint32_t size;
    bool from_library;
    const char* last_tried;
  } cases[] = {
      {"intro", &scripts, 14, true, "intro.txt"},
      {"INTRO.TXT", &scripts, 14, true, "intro.txt"},
      {"castle.pic", &scripts, 700, true, "castle.pic"},  // the library comes first
      {"tune", &loads, 5, true, "tune.snd"},
      {"extra", &scripts, 9, false, "extra.txt"},
      {"c:\\castle.pic", &scripts, 15, false, "c:\\castle.pic"},
      {"tune.txt", &loads, 0, false, "tune.txt"},  // a name with a "." gets no extension
      {"nothing", &loads, 0, false, "nothing.snd"},
      {"empty", &scripts, 0, false, "empty.txt"},  // an empty file counts as not found
      {"nul", &scripts, 0, false, "nul.txt"},      // nor does a device
  };
  for (const auto& c : cases) {
    // Cleared so that an input left by the case before cannot pass for this one's result.
    library_->set_current_input(0);
    // The return value is the size, so 0 has to stand for not found. A name with a path, like
    // c:\castle.pic, goes to the disk although the library has a castle.pic: 15 bytes, not 700.
    EXPECT_EQ(library_->OpenInput(c.name, *c.extensions), c.size) << c.name;
    EXPECT_EQ(library_->file_name_buffer(), c.last_tried) << c.name;
    if (c.size != 0) {
      EXPECT_EQ(library_->current_input() == lib, c.from_library) << c.name;
      EXPECT_NE(library_->current_input(), 0) << c.name;
    }
  }
  // the input found on disk is positioned at its start and closed by CloseInput
  ASSERT_EQ(library_->OpenInput("extra", scripts), 9u);
  uint16_t input = library_->current_input();
  EXPECT_EQ(ReadText(input), "from disk");
  // The variable is passed by reference and set to 0, so the caller cannot go on using a closed
  // number.
  library_->CloseInput(input);
  EXPECT_EQ(input, 0);
  EXPECT_EQ(library_->current_input(), 0);
  // CloseInput leaves the library open
  ASSERT_EQ(library_->OpenInput("menu", scripts), 11u);
  input = library_->current_input();
  library_->CloseInput(input);
  EXPECT_NE(files_->DosHandleOf(lib), 0);
  // with the library closed only the disk is searched
  library_->CloseLibrary();
  // intro.txt exists only in the library, so it is gone now, while castle.pic comes from the disk
  // with its 15 bytes.
  EXPECT_EQ(library_->OpenInput("intro", scripts), 0u);
  EXPECT_EQ(library_->OpenInput("castle.pic", scripts), 15u);
}

TEST_F(LibraryOpenTest, TrackingLogsEveryFoundInput) {
  WriteHost(Host("show.kl"), Built(kMembers));
  WriteHost(Host("extra.txt"), "from disk");
  ASSERT_GT(library_->OpenLibrary("show.kl"), 0);
  ASSERT_TRUE(library_->StartTracking());
  const std::vector<std::string_view> scripts = {".txt"};
  library_->OpenInput("intro", scripts);
  library_->OpenInput("nothing", scripts);
  library_->OpenInput("EXTRA", scripts);
  library_->EndTracking();
  EXPECT_EQ(library_->track_file(), 0);
  const Bytes track = ReadHost(Host("track.txt"));
  // Only inputs that were found are logged, one name a line, so nothing.txt is missing. The disk
  // name keeps the case it was asked for in. A blank line and the DOS end-of-file character 0x1A
  // close the log.
  EXPECT_EQ(std::string(track.begin(), track.end()), "intro.txt\r\nEXTRA.txt\r\n\r\n\x1A");
}

TEST_F(LibraryOpenTest, OpenklTriesKlThenOvrAndResetklReopensTheStartLibrary) {
  WriteHost(Host("first.kl"), Built({Member("a.txt", "first")}));
  WriteHost(Host("second.ovr"), Built({Member("b.txt", "second")}));
  WriteHost(Host("third.lib"), Built({Member("c.txt", "third")}));
  ASSERT_GT(library_->OpenLibrary("first.kl"), 0);
  // ResetKl goes back to this name. OpenKl must leave it alone, or the start library could not be
  // found again.
  library_->set_current_library_name("first.kl");
  ASSERT_TRUE(library_->OpenKl("second"));
  EXPECT_EQ(library_->file_name_buffer(), "second.ovr");
  EXPECT_EQ(library_->current_input(), library_->library_number());
  EXPECT_EQ(MemberText("b.txt"), "second");
  EXPECT_EQ(library_->current_library_name(), "first.kl");
  // A name with its own extension is tried as it stands, with neither .kl nor .ovr added.
  ASSERT_TRUE(library_->OpenKl("third.lib"));
  EXPECT_EQ(MemberText("c.txt"), "third");
  EXPECT_FALSE(library_->OpenKl("missing"));
  EXPECT_EQ(library_->file_name_buffer(), "missing.ovr");
  // The library open before is closed even though the new one was not found.
  EXPECT_EQ(library_->library_number(), 0);
  EXPECT_FALSE(library_->OpenKl("missing.kl"));
  EXPECT_EQ(library_->file_name_buffer(), "missing.kl");
  ASSERT_TRUE(library_->ResetKl());
  EXPECT_EQ(MemberText("a.txt"), "first");
  library_->CloseKl();
  EXPECT_EQ(library_->library_number(), 0);
  EXPECT_EQ(library_->DirectoryBytes().size(), 0u);
}

TEST_F(LibraryOpenTest, AClosedLibraryStaysOpenForItsUsers) {
  WriteHost(Host("show.kl"), Built(kMembers, {9, 0}));
  // Seed 9 scrambles the library, so the tables as well as the DOS handle have to outlive
  // CloseLibrary.
  ASSERT_GT(library_->OpenLibrary("show.kl"), 0);
  const uint16_t lib = library_->library_number();
  files_->FileAddUser(lib);  // as a handle mapped onto the library does
  library_->CloseLibrary();
  EXPECT_NE(files_->DosHandleOf(lib), 0);
  EXPECT_TRUE(files_->HasTables(lib));
  // The last user going away completes the close that was put off, and the tables are freed with
  // it.
  files_->FileDropUser(lib);
  EXPECT_EQ(files_->DosHandleOf(lib), 0);
  EXPECT_FALSE(files_->HasTables(lib));
}

}  // namespace
}  // namespace kesto::testing
