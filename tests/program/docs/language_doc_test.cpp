// docs/language.md against the interpreter's own tables: every command (with its minimum word
// count), function (with its argument counts), system variable, set keyword, error message,
// key name, operator rank and video mode the interpreter knows is documented, and nothing is
// documented that it does not know. A failure names the entries to add or remove.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "expr/function_table.h"
#include "expr/keyword_tables.h"
#include "expr/operators.h"
#include "input/key_names.h"
#include "markdown_tables.h"
#include "script/command_table.h"
#include "script/error_messages.h"
#include "video/mode_table.h"

namespace kesto::testing {
namespace {

// Reads and parses the document afresh for each test; the tests then pick their tables through
// Rows() by heading.
class LanguageDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = ReadTextFile(std::string(KESTO_SOURCE_DIR) + "/docs/language.md");
    // A fatal failure in SetUp keeps the test body from running, so a missing file gives this one
    // message and not a list of every name as undocumented.
    ASSERT_FALSE(text_.empty()) << "docs/language.md is missing";
    rows_ = MarkdownTableRows(text_);
  }

  // An empty subsection matches the whole section, including rows under its subsections.
  // Rows("Commands") therefore also returns the video mode rows, which the command test has to
  // skip itself.
  std::vector<MarkdownRow> Rows(std::string_view section, std::string_view subsection = {}) {
    std::vector<MarkdownRow> found;
    for (const MarkdownRow& row : rows_) {
      if (row.section == section && (subsection.empty() || row.subsection == subsection)) {
        found.push_back(row);
      }
    }
    return found;
  }

  std::string text_;
  std::vector<MarkdownRow> rows_;
};

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Compares the documented names with the table's and says what is missing on either side.
void ExpectSameNames(const std::set<std::string>& documented, const std::set<std::string>& table,
                     std::string_view what) {
  // The two lists are kept apart because they call for opposite edits: a name in the first needs a
  // new entry in the document, one in the second needs its entry removed.
  std::vector<std::string> undocumented, unknown;
  for (const std::string& name : table) {
    if (!documented.contains(name)) undocumented.push_back(name);
  }
  for (const std::string& name : documented) {
    if (!table.contains(name)) unknown.push_back(name);
  }
  EXPECT_TRUE(undocumented.empty())
      << what << " not yet in docs/language.md: " << Join(undocumented);
  EXPECT_TRUE(unknown.empty()) << what
                               << " in docs/language.md that the interpreter does not have: "
                               << Join(unknown);
}

// Gives -1 for a cell that is empty or holds anything but digits, even a sign or a space, so
// callers can tell a malformed cell from a real 0.
int NumberOf(const std::string& cell) {
  if (cell.empty() || cell.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(cell);
}

TEST_F(LanguageDoc, EveryCommandWithItsMinimumWords) {
  std::map<std::string, int> documented;
  for (const MarkdownRow& row : Rows("Commands")) {
    // The size test must come before the cells are indexed below; it also passes over smaller
    // tables in the section that do not describe commands.
    if (row.subsection == "Video modes" || row.cells.size() < 4) continue;
    const std::string name = FirstCode(row.cells[0]);
    ASSERT_FALSE(name.empty()) << "line " << row.line << ": a command row names no command";
    EXPECT_FALSE(documented.contains(name)) << name << " is documented twice";
    // A malformed count is stored as -1 and shows up later as a mismatch with min_words.
    documented[name] = NumberOf(row.cells[1]);
    // The form must show the bare name between backticks, or refer to another command by starting
    // with "as" and a code.
    EXPECT_TRUE(row.cells[2].find("`" + name + "`") != std::string::npos ||
                row.cells[2].starts_with("as `"))
        << "line " << row.line << ": the form of " << name << " does not show the command";
  }
  std::set<std::string> table_names, doc_names;
  for (const CommandEntry& entry : CommandTable()) {
    table_names.insert(std::string(entry.name));
    const auto found = documented.find(std::string(entry.name));
    // A command without a row is skipped here because ExpectSameNames reports it below; the same
    // split is used for functions and video modes.
    if (found != documented.end()) {
      EXPECT_EQ(found->second, entry.min_words) << "words of " << entry.name;
    }
  }
  for (const auto& [name, words] : documented) doc_names.insert(name);
  ExpectSameNames(doc_names, table_names, "commands");
}

// "left(text, n)" takes 2 arguments; "instr(text, pattern[, start])" 2 or 3.
struct Signature {
  std::string name;
  int min_args = 0, max_args = 0;
};

// Counts commas instead of parsing names. In "instr(text, pattern[, start])" there are two commas,
// one of them before the bracket, so the result is 2 to 3 arguments. Without a bracket both counts
// are equal, and without a parenthesis the whole text is the name and both stay 0.
Signature ReadSignature(const std::string& code) {
  Signature s;
  const size_t open = code.find('(');
  s.name = code.substr(0, open);
  if (open == std::string::npos) return s;
  const std::string args = code.substr(open + 1);
  const size_t optional = args.find('[');
  int commas = 0, commas_before = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != ',') continue;
    ++commas;
    if (optional == std::string::npos || i < optional) ++commas_before;
  }
  s.max_args = commas + 1;
  s.min_args = commas_before + 1;
  return s;
}

TEST_F(LanguageDoc, EveryFunctionWithItsArgumentCounts) {
  std::map<std::string, Signature> documented;
  for (const MarkdownRow& row : Rows("Built-in functions")) {
    const Signature s = ReadSignature(FirstCode(row.cells.at(0)));
    EXPECT_FALSE(documented.contains(s.name)) << s.name << " is documented twice";
    documented[s.name] = s;
  }
  std::set<std::string> table_names, doc_names;
  // Entry 0 is not compared. The index is also what FormOfFunction takes, so the name and its
  // argument counts come from the same position.
  for (uint16_t index = 1; index < kFunctionNames.size(); ++index) {
    const std::string name(kFunctionNames[index]);
    table_names.insert(name);
    const auto found = documented.find(name);
    if (found == documented.end()) continue;
    const FunctionForm form = FormOfFunction(index);
    EXPECT_EQ(found->second.min_args, form.min_args) << "fewest arguments of " << name;
    EXPECT_EQ(found->second.max_args, form.max_args) << "most arguments of " << name;
  }
  for (const auto& [name, s] : documented) doc_names.insert(name);
  ExpectSameNames(doc_names, table_names, "functions");
}

// Collects the first code of each row's first cell. The result is a set, so a name listed twice
// counts once; at() throws if a row has no cells.
std::set<std::string> FirstCodes(const std::vector<MarkdownRow>& rows) {
  std::set<std::string> names;
  for (const MarkdownRow& row : rows) names.insert(FirstCode(row.cells.at(0)));
  return names;
}

template <size_t N>
std::set<std::string> TableNames(const std::array<std::string_view, N>& names) {
  std::set<std::string> set;
  // Starts at 1 for the same reason as the function loop: entry 0 is not held against the
  // document.
  for (size_t i = 1; i < N; ++i) set.insert(std::string(names[i]));
  return set;
}

TEST_F(LanguageDoc, EverySystemVariableAndSetKeyword) {
  ExpectSameNames(FirstCodes(Rows("System variables")), TableNames(kSystemVariableNames),
                  "system variables");
  ExpectSameNames(FirstCodes(Rows("Set keywords")), TableNames(kSetKeywordNames), "set keywords");
}

TEST_F(LanguageDoc, EveryErrorMessage) {
  std::set<int> documented;
  for (const MarkdownRow& row : Rows("Error messages")) {
    const int code = NumberOf(row.cells.at(0));
    // Rejects 0 as well as the -1 that NumberOf gives for a cell that is no number.
    ASSERT_GT(code, 0) << "line " << row.line;
    documented.insert(code);
    EXPECT_EQ(row.cells.at(1), ScriptErrorMessage(code)) << "message of error " << code;
  }
  // Checks both directions at once: a code must be documented exactly when it has a message, so
  // gaps in the numbering must stay out of the table.
  for (int code = 1; code <= 255; ++code) {
    EXPECT_EQ(documented.contains(code), !ScriptErrorMessage(code).empty())
        << "error " << code
        << (documented.contains(code) ? " has no message" : " is not documented");
  }
}

std::string WithoutModifiers(std::string name) {
  // Repeats until a full pass removes nothing, so the order of the prefixes does not matter:
  // "alt-shift-f1" loses "alt-" in the first pass and "shift-" in the second, leaving "f1".
  for (bool more = true; more;) {
    more = false;
    for (std::string_view prefix : {"shift-", "ctrl-", "alt-"}) {
      if (name.starts_with(prefix)) {
        name.erase(0, prefix.size());
        more = true;
      }
    }
  }
  return name;
}

TEST_F(LanguageDoc, EveryKeyName) {
  std::set<std::string> documented;
  for (const MarkdownRow& row : Rows("Key names")) {
    const std::vector<std::string> codes = AllCodes(row.cells.at(0));
    ASSERT_FALSE(codes.empty()) << "line " << row.line;
    if (codes.size() == 2 && row.cells[0].find("…") != std::string::npos) {
      // a run such as f1 ... f12
      const std::string stem = codes[0].substr(0, codes[0].find_first_of("0123456789"));
      const int first = std::stoi(codes[0].substr(stem.size()));
      const int last = std::stoi(codes[1].substr(stem.size()));
      for (int n = first; n <= last; ++n) documented.insert(stem + std::to_string(n));
    } else {
      documented.insert(codes.begin(), codes.end());
    }
  }
  for (const std::string& name : documented) {
    // This direction goes through the parser, the one below through KeyName, so both name lookups
    // are held against the document.
    EXPECT_NE(ParseKeyName(name), kNoKeyName) << name << " is documented but is no key name";
  }
  // Every key the interpreter names is a documented key, with or without modifiers.
  std::set<std::string> named;
  for (uint32_t code = 1; code < 512; ++code) {
    const std::string base = WithoutModifiers(KeyName(static_cast<uint16_t>(code)));
    // Names of a single character, such as a letter left after its modifier is stripped, need no
    // entry of their own.
    if (base.size() >= 2) named.insert(base);
  }
  std::vector<std::string> undocumented;
  for (const std::string& name : named) {
    if (!documented.contains(name)) undocumented.push_back(name);
  }
  EXPECT_TRUE(undocumented.empty())
      << "key names not yet in docs/language.md: " << Join(undocumented);
  // Modifiers were stripped from the names above, so their prefixes are looked for in the raw
  // text.
  for (std::string_view prefix : {"`shift-`", "`ctrl-`", "`alt-`"}) {
    EXPECT_NE(text_.find(prefix), std::string::npos) << prefix;
  }
}

TEST_F(LanguageDoc, EveryOperatorWithItsRank) {
  // How each operator is written; a code the evaluator gives no symbol is not listed.
  const std::multimap<std::string, uint16_t> symbols = {
      {"(", kOpGroup},      {"-", kOpNegate},     {"@", kOpReference},     {"!", kOpNot},
      {"->", kOpMember},    {"$", kOpConcat},     {"[", kOpIndex},         {"==", kOpEqual},
      {"!=", kOpNotEqual},  {"+", kOpAdd},        {"-", kOpSubtract},      {"*", kOpMultiply},
      {"/", kOpDivide},     {"%", kOpRemainder},  {"&", kOpBitAnd},        {"&&", kOpLogicalAnd},
      {"|", kOpBitOr},      {"||", kOpLogicalOr}, {"^", kOpBitXor},        {">>", kOpShiftRight},
      {"<<", kOpShiftLeft}, {">", kOpGreater},    {">=", kOpGreaterEqual}, {"<", kOpLess},
      {"<=", kOpLessEqual}};
  // Multisets, because "-" is both negation and subtraction: each needs its own row with its own
  // rank, and a missing or repeated row breaks the equality.
  std::multiset<std::pair<std::string, int>> expected, documented;
  for (const auto& [symbol, code] : symbols) expected.insert({symbol, OperatorRank(code)});
  for (const MarkdownRow& row : Rows("Scripts, lines and words", "Operators")) {
    const int rank = NumberOf(row.cells.at(1));
    // Unlike an error code, a rank may be 0; only a malformed cell is refused.
    ASSERT_GE(rank, 0) << "line " << row.line;
    documented.insert({FirstCode(row.cells[0]), rank});
  }
  EXPECT_EQ(documented, expected);
  // Every operator code has a symbol above (55, 58 and 69 are codes no operator uses).
  std::set<uint16_t> codes;
  for (const auto& [symbol, code] : symbols) codes.insert(code);
  // Guards the hand-written list: a code in this range left out of symbols fails here, even if the
  // document lacks it too. The upper bound must be raised by hand when codes are added past 75.
  for (uint16_t code = kOpGroup; code <= 75; ++code) {
    if (code == 55 || code == 58 || code == 69) continue;
    EXPECT_TRUE(codes.contains(code)) << "operator code " << code;
  }
}

// Builds the text expected in the colours column. Text modes are settled first, so their bits play
// no part; from 15 bits up, the second character of the mode's name picks the label.
std::string ColoursOf(const ModeRecord& mode) {
  if (IsTextMode(mode.name)) return "text";
  if (mode.bits >= 15) {
    switch (SecondChar(mode.name)) {
      case '1':
        return "32K";
      case '2':
        return "64K";
      default:
        return "16M";
    }
  }
  // Each extra plane adds another set of bits: 1 bit with 3 extra planes gives 1 << 4 = 16
  // colours, 8 bits with none gives 256.
  return std::to_string(1u << (mode.bits * (mode.extra_planes + 1)));
}

TEST_F(LanguageDoc, EveryVideoMode) {
  std::map<std::string, MarkdownRow> documented;
  for (const MarkdownRow& row : Rows("Commands", "Video modes")) {
    documented[FirstCode(row.cells.at(0))] = row;
  }
  std::set<std::string> table_names, doc_names;
  for (const ModeRecord& mode : ModeTable()) {
    const std::string name = ModeNameText(mode.name);
    table_names.insert(name);
    const auto found = documented.find(name);
    if (found == documented.end()) continue;
    const std::vector<std::string>& cells = found->second.cells;
    EXPECT_EQ(cells.at(1), std::to_string(mode.width)) << name;
    // A height of 0 in the table is documented as the word BIOS, not as a number.
    EXPECT_EQ(cells.at(2), mode.height == 0 ? "BIOS" : std::to_string(mode.height)) << name;
    EXPECT_EQ(cells.at(3), ColoursOf(mode)) << name;
  }
  for (const auto& [name, row] : documented) doc_names.insert(name);
  ExpectSameNames(doc_names, table_names, "video modes");
}

}  // namespace
}  // namespace kesto::testing
