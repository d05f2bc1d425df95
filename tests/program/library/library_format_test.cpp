// The library format as bytes: directory blocks and links, the bounds, scrambled libraries,
// member names, MZ image sizes and the bound program image.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/bound_image.h"
#include "library/library_format.h"
#include "library/substitution.h"

namespace kesto {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the format stores its numbers: 0x1234 goes in as 34 12. Put32 relies on this
// and puts its low word first, so 19 becomes 13 00 00 00.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
// One entry takes 17 bytes: the offset, then a name field of fixed width padded with zeros. A
// longer name would be cut at kNameBytes with no zero behind it. A nonzero offset with an empty
// name makes a link to another block.
void PutEntry(Bytes& b, uint32_t offset, std::string_view name) {
  Put32(b, offset);
  for (size_t i = 0; i < kNameBytes; ++i) b.push_back(i < name.size() ? name[i] : 0);
}
// A block of `length` bytes whose entry area holds `entries` and is zero-padded.
void PutBlock(Bytes& b, uint16_t length,
              std::initializer_list<std::pair<uint32_t, std::string_view>> entries) {
  // The length counts the entry area but not its own two bytes, so a block of length 34 takes 36
  // bytes in the file.
  Put16(b, length);
  const size_t start = b.size();
  for (auto [offset, name] : entries) PutEntry(b, offset, name);
  // The zero padding doubles as the end of the directory, since an entry with offset 0 ends it.
  // The length must cover the entries given, 17 bytes each, or this resize cuts them off.
  b.resize(start + length, 0);
}

std::vector<std::string> Names(const Directory& dir) {
  std::vector<std::string> names;
  for (const DirectoryEntry& e : ListEntries(dir.bytes)) names.push_back(e.name);
  return names;
}

// Each member has its own text, so a read that lands on a neighbour's content shows up as a
// mismatch.
std::vector<LibraryMember> Members(int n) {
  std::vector<LibraryMember> members;
  for (int i = 0; i < n; ++i) {
    std::string text = "member " + std::to_string(i);
    members.push_back({"m" + std::to_string(i) + ".txt", Bytes(text.begin(), text.end())});
  }
  return members;
}

Bytes Built(const std::vector<LibraryMember>& members, LibraryLayout layout = {}) {
  BuiltLibrary lib = BuildLibrary(members, layout);
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and cannot
  // be used in a function that returns bytes.
  EXPECT_EQ(lib.error, "");
  return lib.bytes;
}

struct DirectoryCase {
  const char* what;
  Bytes library;
  DirectoryError error;
  // Empty for the failing cases: a read that goes wrong must not hand out entries it met before
  // the error.
  std::vector<std::string> names;
};

std::vector<DirectoryCase> DirectoryCases() {
  std::vector<DirectoryCase> cases;
  cases.push_back({"empty, as built", Built({}), DirectoryError::kNone, {}});
  {
    Bytes b;
    PutBlock(b, 34, {{0, "a.txt"}});  // first entry offset 0: nothing after it counts
    cases.push_back({"first entry ends it", b, DirectoryError::kNone, {}});
  }
  cases.push_back(
      {"one block", Built(Members(3)), DirectoryError::kNone, {"m0.txt", "m1.txt", "m2.txt"}});
  // The second layout number limits the entries per block. Five members at two per block need
  // links, and the listing must look the same as from a single block.
  cases.push_back({"linked blocks",
                   Built(Members(5), {0, 2}),
                   DirectoryError::kNone,
                   {"m0.txt", "m1.txt", "m2.txt", "m3.txt", "m4.txt"}});
  cases.push_back({"one entry per block",
                   Built(Members(4), {0, 1}),
                   DirectoryError::kNone,
                   {"m0.txt", "m1.txt", "m2.txt", "m3.txt"}});
  for (uint16_t length : {0, 16}) {
    Bytes b;
    PutBlock(b, 17, {});
    // The high byte of 17 is already 0, so changing the low byte alone makes the length 0 or 16.
    b[0] = static_cast<uint8_t>(length);
    cases.push_back({"block length 16 or less", b, DirectoryError::kBadBlockLength, {}});
  }
  {
    Bytes b;
    Put16(b, 34817);
    // All 34,817 bytes are present, so the error has to come from the length bound and not from
    // the file running out.
    b.resize(2 + 34817, 0);
    cases.push_back({"block length 34,817", b, DirectoryError::kBadBlockLength, {}});
  }
  {
    Bytes b;
    // The offset 40000 lies past the end of these 34,818 bytes. Reading the directory does not
    // look at member content, so this is no error.
    PutBlock(b, 34816, {{40000, "big.txt"}});  // 2,048 entries: the largest block
    cases.push_back({"block length 34,816", b, DirectoryError::kNone, {"big.txt"}});
  }
  {
    Bytes b;  // a link in the second of two entries to a block that does not fit after it
    // The second block starts at 2 + 34 = 36. Its entries take the place of the link, so the 17
    // bytes kept before the link plus 34,800 make 34,817, one more than the limit.
    PutBlock(b, 34, {{100, "a.txt"}, {36, ""}});
    PutBlock(b, 34816 - 16, {{100, "b.txt"}});
    cases.push_back({"joined blocks beyond the buffer", b, DirectoryError::kTooLarge, {}});
  }
  {
    Bytes b;  // the same blocks, one byte smaller, just fit
    PutBlock(b, 34, {{100, "a.txt"}, {36, ""}});
    // 17 + 34,799 = 34,816 fills the buffer exactly, and the padding still supplies the end entry.
    PutBlock(b, 34816 - 17, {{100, "b.txt"}});
    cases.push_back({"joined blocks that just fit", b, DirectoryError::kNone, {"a.txt", "b.txt"}});
  }
  {
    Bytes b;  // a block at 19 whose link leads to itself
    // The first block takes 2 + 17 bytes, so the second begins at 19 and its link names its own
    // start. The read must give an error here instead of following the link for ever.
    PutBlock(b, 17, {{19, ""}});
    PutBlock(b, 17, {{19, ""}});
    cases.push_back({"a link to itself", b, DirectoryError::kTooLarge, {}});
  }
  {
    Bytes b;
    // The only entry has a nonzero offset and the block has no room for another, so nothing marks
    // the end.
    PutBlock(b, 17, {{30, "a.txt"}});
    cases.push_back({"no end entry", b, DirectoryError::kNoEndEntry, {}});
  }
  {
    Bytes b = Built(Members(2));
    // Twenty bytes hold the length word, one whole entry and a single byte of the next.
    b.resize(20);
    cases.push_back({"cut short", b, DirectoryError::kReadFailed, {}});
  }
  return cases;
}

TEST(LibraryFormat, DirectoryCases) {
  for (const DirectoryCase& c : DirectoryCases()) {
    ByteLibrarySource source(c.library, 0);
    const Directory dir = ReadDirectory(source);
    EXPECT_EQ(dir.error, c.error) << c.what;
    EXPECT_EQ(Names(dir), c.names) << c.what;
    if (dir.ok()) {
      EXPECT_EQ(dir.bytes.size() % kEntryBytes, 0u) << c.what;
    }
  }
}

TEST(LibraryFormat, MembersReadBackFromPlainAndScrambledLibraries) {
  const std::vector<LibraryMember> members = Members(6);
  for (uint16_t seed : {0, 1, 0x1234, 0xFFFF}) {
    // Six members at four per block need a link, so links are followed under scrambling too. Seed
    // 0 means a plain library; 1 and 0xFFFF are the ends of the scrambled range.
    const Bytes lib = Built(members, {seed, 4});
    ByteLibrarySource source(lib, 0);
    const Directory dir = ReadDirectory(source);
    ASSERT_TRUE(dir.ok()) << seed;
    EXPECT_EQ(dir.seed, seed);
    const std::vector<DirectoryEntry> entries = ListEntries(dir.bytes);
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(ReadMember(source, entries[i]), members[i].content) << seed << " " << i;
    }
    // scrambled content does not appear in the file as stored
    const Bytes& text = members[5].content;
    const bool visible = std::search(lib.begin(), lib.end(), text.begin(), text.end()) != lib.end();
    EXPECT_EQ(visible, seed == 0) << seed;
  }
}

TEST(LibraryFormat, ScrambledLibraryKeepsItsFirstSixBytesPlain) {
  const Bytes plain = Built(Members(2));
  const Bytes scrambled = Built(Members(2), {0x0102, 0});
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 4, scrambled.begin()));
  // The seed sits low byte first in bytes 4 and 5, the high half of the first entry's offset. It
  // has to stay plain, because the reader needs it before it can decode anything else.
  EXPECT_EQ(scrambled[4], 0x02);
  EXPECT_EQ(scrambled[5], 0x01);
  EXPECT_EQ(plain[4], 0);
  EXPECT_EQ(plain[5], 0);
}

TEST(LibraryFormat, FindEntryMatchesWholeNames) {
  const Bytes lib = Built(Members(3));
  ByteLibrarySource source(lib, 0);
  const Directory dir = ReadDirectory(source);
  ASSERT_TRUE(FindEntry(dir.bytes, "m1.txt").has_value());
  EXPECT_FALSE(FindEntry(dir.bytes, "m1").has_value());
  EXPECT_FALSE(FindEntry(dir.bytes, "M1.TXT").has_value());
  // Link and end entries have no name, so an empty name must not match one of them.
  EXPECT_FALSE(FindEntry(dir.bytes, "").has_value());
}

TEST(LibraryFormat, BuildRefusesBadNamesDuplicatesAndTooManyMembers) {
  EXPECT_NE(BuildLibrary(std::vector<LibraryMember>{{"toolongname.txt", {}}}, {}).error, "");
  EXPECT_NE(BuildLibrary(std::vector<LibraryMember>{{"a.txt", {}}, {"a.txt", {}}}, {}).error, "");
  std::vector<LibraryMember> many(kMaxMembers);
  for (size_t i = 0; i < many.size(); ++i) many[i].name = "f" + std::to_string(i);
  const Bytes most = Built(many, {0, 500});
  ByteLibrarySource source(most, 0);
  EXPECT_EQ(ListEntries(ReadDirectory(source).bytes).size(), kMaxMembers);
  // The name is valid and new, which leaves the member count as the only reason to refuse.
  many.push_back({"one.mor", {}});
  EXPECT_NE(BuildLibrary(many, {}).error, "");
}

TEST(LibraryFormat, MemberNames) {
  // A name has one to eight characters, then optionally a dot and one to three more, with no
  // capitals, spaces or path separators. The refused names each break one of these rules.
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"a", true},     {"castle.pic", true}, {"12345678.123", true}, {"a_b-c~1.$$$", true},
               {"", false},     {"123456789", false}, {"a.1234", false},      {"a.", false},
               {".txt", false}, {"a.b.c", false},     {"A.TXT", false},       {"a b.txt", false},
               {"..", false},   {"a/b", false},       {"a\\b", false}};
  for (const auto& c : cases) EXPECT_EQ(IsMemberName(c.name), c.ok) << c.name;
}

TEST(LibraryFormat, MzImageSize) {
  // Pages are 512 bytes and last_page gives the bytes used in the last one, 0 meaning a full page.
  // So 1 and 3 give 2 * 512 + 1 = 1025. Bytes in a last page without any pages make no sense and
  // give no size.
  const struct {
    uint16_t last_page, pages;
    std::optional<uint32_t> size;
  } cases[] = {{0, 2, 1024}, {0x80, 1, 0x80}, {1, 3, 1025}, {0, 0, 0}, {5, 0, std::nullopt}};
  for (const auto& c : cases) {
    Bytes h = {'M', 'Z'};
    Put16(h, c.last_page);
    Put16(h, c.pages);
    EXPECT_EQ(MzImageSize(h), c.size) << c.last_page << " " << c.pages;
  }
  EXPECT_EQ(MzImageSize(Bytes{'M', 'Z', 0}), std::nullopt);
}

TEST(BoundImage, SettingsRoundTripAndTheImageSizeIsTheLibraryBase) {
  for (const BoundSettings& s : {BoundSettings{"demo1.exe", false}, BoundSettings{"x.exe", true}}) {
    Bytes image = MakeBoundImage(s);
    ASSERT_EQ(image.size(), kBoundImageBytes);
    EXPECT_EQ(MzImageSize(image), kBoundImageBytes);
    const Bytes lib = Built(Members(2));
    image.insert(image.end(), lib.begin(), lib.end());
    const std::optional<BoundSettings> read = ReadBoundSettings(image);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->program_name, s.program_name);
    EXPECT_EQ(read->ignore_command_line, s.ignore_command_line);
    // The size comes from the header, so it is unchanged by the library appended above and gives
    // the position where that library starts.
    ByteLibrarySource source(image, *MzImageSize(image));
    EXPECT_EQ(Names(ReadDirectory(source)), (std::vector<std::string>{"m0.txt", "m1.txt"}));
  }
  Bytes other = MakeBoundImage({"a.exe", false});
  other[kBoundSettingsOffset] = 'X';
  EXPECT_FALSE(ReadBoundSettings(other).has_value());
  EXPECT_FALSE(ReadBoundSettings(Built(Members(1))).has_value());
}

TEST(Substitution, TablesArePermutationsAndInverses) {
  RandomGenerator g;
  // The generator has already moved on from the first build. Equal tables show that the result
  // depends on the given state alone.
  const SubstitutionTables a = BuildSubstitution(g, SeedState(7));
  const SubstitutionTables b = BuildSubstitution(g, SeedState(7));
  const SubstitutionTables c = BuildSubstitution(g, SeedState(8));
  EXPECT_EQ(a.code, b.code);
  EXPECT_NE(a.code, c.code);
  // This holds for all 256 values only if no two share a code, so it proves the permutation as
  // well as the inverse.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(a.decode[a.code[i]], i);
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  Bytes coded = all;
  CodeBytes(a, coded);
  EXPECT_NE(coded, all);
  DecodeBytes(a, coded);
  EXPECT_EQ(coded, all);
}

TEST(RandomGenerator, StepsClearBit31ThenShiftAndXor) {
  RandomGenerator g;
  g.SeedRandom(0x80000001u);
  EXPECT_EQ(g.RandomNext(), 0x00040001u);  // 1, ^ 1 >> 13, ^ 1 << 18
  g.SeedRandom(0x2000);
  // Bit 13 shifted right by 13 gives bit 0; the left shift by 18 then works on 0x2001 and sets
  // bits 31 and 18.
  EXPECT_EQ(g.RandomNext(), 0x80042001u);  // 0x2001, then its shift reaches bit 31
  // A bound of 0 gives 0, with no division by zero.
  EXPECT_EQ(g.RandomBelow(0), 0);
  for (int i = 0; i < 100; ++i) EXPECT_LT(g.RandomBelow(10), 10);
}

}  // namespace
}  // namespace kesto
