// The command table: all 107 commands with their minimum word counts, found by name.
#include "script/command_table.h"

#include <gtest/gtest.h>

#include <string>

#include "script/error_messages.h"

namespace kesto {
namespace {

// Entries are numbered from 1, because 0 means not found. Comparing addresses shows that CommandAt
// returns the table's own entry and not a copy.
TEST(CommandTable, FindsEveryCommandAndNothingElse) {
  const auto& table = CommandTable();
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(FindCommand(table[i].name), i + 1) << table[i].name;
    EXPECT_EQ(&CommandAt(static_cast<uint16_t>(i + 1)), &table[i]);
    EXPECT_EQ(FindCommand(std::string(table[i].name) + "x"), 0) << table[i].name;
  }
  // "Box" is refused although "box" is a command: the search is case-sensitive, so callers must
  // lower-case the word first.
  for (std::string_view word : {"", "xyz", "Box", "a", "zzz", ".", "start:"}) {
    EXPECT_EQ(FindCommand(word), 0) << word;
  }
}

TEST(CommandTable, MinimumWordCounts) {
  const struct {
    std::string_view name;
    uint16_t words;
  } cases[] = {{"alloc", 3}, {"box", 5},  {"clearscr", 1},  {"float", 8}, {"fly", 8},
               {"move", 7},  {"send", 3}, {"setcolor", 17}, {"text", 2},  {"window", 1}};
  for (const auto& c : cases) {
    const uint16_t entry = FindCommand(c.name);
    // Stops here for an unknown name, since 0 is no valid entry to pass to CommandAt.
    ASSERT_NE(entry, 0) << c.name;
    EXPECT_EQ(CommandAt(entry).min_words, c.words) << c.name;
  }
  EXPECT_NE(CommandAt(FindCommand("send")).handler, nullptr);
}

TEST(ErrorMessages, TablesAndUnusedCodes) {
  EXPECT_EQ(ScriptErrorMessage(4), "Unknown command");
  EXPECT_EQ(ScriptErrorMessage(26), "Outdated Picture file");
  EXPECT_EQ(ScriptErrorMessage(130), "Error loading text");
  EXPECT_EQ(ScriptErrorMessage(136), "Error loading DFF");
  // Codes in the gaps, past the end or below zero give an empty message instead of reading outside
  // a table.
  for (int code : {0, 27, 128, 137, -1}) EXPECT_EQ(ScriptErrorMessage(code), "") << code;
}

TEST(ErrorMessages, StatusRowsAreCentred) {
  EXPECT_EQ(CentredRow("abc", 8), "   abc  ");  // (8 - 3 + 1) / 2 blanks first
  EXPECT_EQ(CentredRow("ab", 8), "   ab   ");
  EXPECT_EQ(CentredRow("12345678", 8), "12345678");
  // Text longer than the row comes back whole, neither cut nor padded, so the result can exceed
  // the width.
  EXPECT_EQ(CentredRow("123456789", 8), "123456789");
  EXPECT_EQ(CentredRow("", 4), "    ");
}

}  // namespace
}  // namespace kesto
