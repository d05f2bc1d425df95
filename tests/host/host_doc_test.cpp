// docs/host.md against the tools' own --help texts (the manual pages are made from the same
// texts): every host option, program option, machine profile and kltool command is
// documented, and nothing is documented that the tools do not have.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "../program/docs/markdown_tables.h"
#include "process_support.h"

namespace host::test {
namespace {

using kesto::testing::AllCodes;
using kesto::testing::FirstCode;
using kesto::testing::MarkdownRow;
using kesto::testing::MarkdownTableRows;

// The output goes through files in a folder of this process alone (tests run in parallel).
std::string HelpOf(const char* tool) {
  // The process id in the name keeps two test processes running at once from writing over each
  // other's captured output.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kesto_host_doc_" + std::to_string(::getpid()));
  // The folder must exist before the tool starts, because RunProcess makes it the child's working
  // folder and opens the output files in it.
  std::filesystem::create_directories(dir);
  const ProcessResult r = RunProcess({ToolPath(tool).string(), "--help"}, dir);
  // By now the output has been read into r, so the folder can go.
  std::filesystem::remove_all(dir);
  // This check does not stop the caller. A tool that could not be started has exit code -1 and an
  // empty text, which the callers' checks for empty lists then catch.
  EXPECT_EQ(r.exit_code, 0) << tool;
  return r.out;
}

std::string Join(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Compares in both directions and collects the differences first, so that one run names every
// missing and every surplus entry instead of stopping at the first.
void ExpectSame(const std::set<std::string>& documented, const std::set<std::string>& help,
                std::string_view what) {
  std::set<std::string> undocumented, unknown;
  for (const std::string& name : help) {
    if (!documented.contains(name)) undocumented.insert(name);
  }
  for (const std::string& name : documented) {
    if (!help.contains(name)) unknown.insert(name);
  }
  EXPECT_TRUE(undocumented.empty()) << what << " not yet in docs/host.md: " << Join(undocumented);
  EXPECT_TRUE(unknown.empty()) << what
                               << " in docs/host.md that --help does not list: " << Join(unknown);
}

// "--time=virtual|real" and "--time" both name the option "--time".
std::string OptionName(const std::string& word) {
  // Without "=" or "[" the search gives npos and substr keeps the whole word. A form such as
  // "--opt[=x]" is cut at the bracket and gives "--opt".
  return word.substr(0, word.find_first_of("=["));
}

struct HelpLists {
  std::set<std::string> host_options, program_options, profiles;
};

// Goes through the help line by line and remembers in `part` which heading came last. That decides
// what an indented line means, except for "--" words, which are host options under any heading.
HelpLists ReadHelp(const std::string& help) {
  HelpLists lists;
  std::istringstream in(help);
  std::string line, part;
  while (std::getline(in, line)) {
    if (line.starts_with("Program options")) part = "program";
    if (line.starts_with("Machine profiles")) part = "profiles";
    // Entries are indented by exactly two spaces. Headings have no indent, and lines with three or
    // more spaces continue the entry above, so neither may add a name.
    if (!line.starts_with("  ") || line.starts_with("   ")) continue;
    // Takes the word from column 2 to the next space. In "  --help  text" that space is at 8, so 6
    // characters are kept; with no space the rest of the line is taken.
    std::string first = line.substr(
        2, line.find(' ', 2) == std::string::npos ? std::string::npos : line.find(' ', 2) - 2);
    if (first.starts_with("--")) {
      lists.host_options.insert(OptionName(first));
    } else if (part == "program" && first.starts_with("/")) {
      // "/dm:N, /diskmax:N": both spellings
      std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
      std::string word;
      // Two spaces end the list of spellings, so words of the description never get here. The
      // value part stays, as in "/dm:N", and the document has to write it the same way.
      while (words >> word) {
        if (word.ends_with(",")) word.pop_back();
        lists.program_options.insert(word);
      }
    } else if (part == "profiles") {
      lists.profiles.insert(first);
    }
  }
  return lists;
}

class HostDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text =
        kesto::testing::ReadTextFile(std::string(KESTO_SOURCE_DIR) + "/docs/host.md");
    // A fatal failure in SetUp keeps the test body from running, so no test compares the help with
    // an empty table.
    ASSERT_FALSE(text.empty()) << "docs/host.md is missing";
    rows_ = MarkdownTableRows(text);
  }
  // Collects the codes in the first cell of the rows under exactly this section and subsection.
  // With `all` each code in the cell counts, otherwise just the first.
  std::set<std::string> Codes(std::string_view section, std::string_view subsection, bool all) {
    std::set<std::string> codes;
    for (const MarkdownRow& row : rows_) {
      if (row.section != section || row.subsection != subsection) continue;
      if (all) {
        for (const std::string& code : AllCodes(row.cells.at(0))) codes.insert(code);
      } else {
        codes.insert(FirstCode(row.cells.at(0)));
      }
    }
    return codes;
  }
  std::vector<MarkdownRow> rows_;
};

TEST_F(HostDoc, KestortOptionsProgramOptionsAndProfiles) {
  const HelpLists help = ReadHelp(HelpOf("kestort"));
  // Two empty sets would compare as equal, so help that could not be read has to fail here.
  ASSERT_FALSE(help.host_options.empty());
  std::set<std::string> documented;
  for (const std::string& code : Codes("kestort", "Host options", false)) {
    // The help names were cut by OptionName, so the documented ones must be cut too before they
    // can match.
    documented.insert(OptionName(code));
  }
  ExpectSame(documented, help.host_options, "kestort options");
  ExpectSame(Codes("kestort", "Program options", true), help.program_options, "program options");
  ExpectSame(Codes("kestort", "Machine profiles", false), help.profiles, "machine profiles");
}

TEST_F(HostDoc, DosrunHasTheSameHostOptions) {
  const HelpLists kestort = ReadHelp(HelpOf("kestort"));
  const HelpLists dosrun = ReadHelp(HelpOf("dosrun"));
  // The host options are held against kestort's help and not the document, which the test above
  // already compares with kestort.
  EXPECT_EQ(dosrun.host_options, kestort.host_options);
  EXPECT_EQ(dosrun.profiles, kestort.profiles);
  EXPECT_TRUE(dosrun.program_options.empty());
}

TEST_F(HostDoc, EveryKltoolCommand) {
  std::set<std::string> help;
  std::istringstream in(HelpOf("kltool"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("kltool ");
    // Only spaces may stand between the first colon and the tool's name. In "usage: kltool foo"
    // both positions are 7. Without a colon npos + 1 wraps to 0, so the check starts at the
    // beginning of the line.
    if (at == std::string::npos || line.find_first_not_of(" ", line.find(':') + 1) != at) continue;
    // Skips the 7 characters of "kltool "; the next word is the command. The set merges several
    // usage lines of one command.
    std::istringstream words(line.substr(at + 7));
    std::string command;
    words >> command;
    help.insert(command);
  }
  ASSERT_FALSE(help.empty());
  ExpectSame(Codes("kltool", "", false), help, "kltool commands");
}

}  // namespace
}  // namespace host::test
