// Label indexing, quote-aware line ends and line numbers over script texts.
#include "script/script_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
  std::vector<uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

std::vector<std::string> LabelNames(const std::vector<uint8_t>& text, const LabelScan& scan) {
  std::vector<std::string> names;
  for (uint16_t off : scan.offsets) {
    std::string name;
    for (size_t i = off; text[i] != ':'; ++i) name += static_cast<char>(text[i]);
    names.push_back(name);
  }
  return names;
}

TEST(FindNext, QuotesAndBackslashes) {
  struct Case {
    std::string_view text;
    char wanted;
    size_t expected;
  };
  const Case cases[] = {
      {"ab\ncd", '\n', 3},
      {"a \"x\ny\" b\nc", '\n', 10},  // the line feed inside quotes is not the line end
      {"a \\\" b\nc", '\n', 7},       // an escaped quote opens nothing
      {"a \\\nb", '\n', 4},           // the escaped character can still be the one sought
      {"\"a\\\"\nb\"\nc", '\n', 8},   // escaped quote inside quotes keeps them open
      {"no end", '\n', 6},
      {"\"open\n", '\n', 6},  // the text ends inside quotes
      {"ab\\", '\n', 3},
  };
  for (const Case& c : cases) {
    const auto text = Bytes(c.text);
    EXPECT_EQ(FindNext(text, static_cast<uint8_t>(c.wanted), 0), c.expected) << c.text;
  }
}

TEST(LineCounter, CountsEveryLineFeedBeforeThePosition) {
  const auto text = Bytes("one\r\ntwo \"a\nb\"\r\nthree");
  EXPECT_EQ(LineCounterAt(text, 0), 0);
  EXPECT_EQ(LineCounterAt(text, 5), 0);  // the start of line 2 is where line 1's run left off
  EXPECT_EQ(LineCounterAt(text, 6), 1);
  const size_t after_quoted = FindNext(text, '\n', 5);
  EXPECT_EQ(LineCounterAt(text, after_quoted), 2);  // a statement over two lines counts both
  EXPECT_EQ(LineCounterAt(text, text.size() - 1), 3);
}

TEST(ScanLabels, AcceptsOnlyFirstWordLabels) {
  auto text = Bytes(
      "Start:\r\n"
      "  Next: text \"a:b\"\r\n"
      "goto x:\r\n"
      "; note: no label\r\n"
      "a,b:\r\n"
      ":\r\n"
      "\tlast:goto last\r\n"
      "end:");
  const LabelScan scan = ScanLabels(text, 100);
  ASSERT_EQ(scan.outcome, LabelScan::Outcome::kOk);
  EXPECT_EQ(LabelNames(text, scan), (std::vector<std::string>{"", "last", "next", "start"}));
  EXPECT_EQ(text[0], 's');  // lower-cased in place
}

TEST(ScanLabels, ColonSortsBelowEveryByte) {
  auto text = Bytes("ab:\r\na:\r\na!:\r\n\x80:\r\nb:\r\n");
  const LabelScan scan = ScanLabels(text, 100);
  EXPECT_EQ(LabelNames(text, scan), (std::vector<std::string>{"a", "a!", "ab", "b", "\x80"}));
}

TEST(ScanLabels, DuplicatesDifferingInCase) {
  auto text = Bytes("top:\r\nx\r\nTop:\r\n");
  const LabelScan scan = ScanLabels(text, 100);
  ASSERT_EQ(scan.outcome, LabelScan::Outcome::kDuplicate);
  EXPECT_EQ(scan.duplicate, 9u);
}

TEST(ScanLabels, Overflow) {
  auto full = Bytes("a:\r\nb:\r\nc:\r\n");
  EXPECT_EQ(ScanLabels(full, 2).outcome, LabelScan::Outcome::kFull);
  EXPECT_EQ(ScanLabels(full, 3).offsets.size(), 3u);
}

TEST(ScanLabels, LineEndsOfEveryKind) {
  const struct {
    std::string_view text;
    std::vector<std::string> labels;
  } cases[] = {
      {"a:\r\nb:\r\nc:\r\n", {"a", "b", "c"}},
      {"a:\nb:\nc:\n", {"a", "b", "c"}},
      {"a:\r\nb:\nc:\r\nd:\n", {"a", "b", "c", "d"}},
      {"x: y:\nz: w:\n", {"x", "z"}},   // one label a line, whatever the line end
      {"text \"a\nb:\"\nc:\n", {"c"}},  // a line feed inside quotes ends no line
      {"goto b\nexit\na:\nsend con \"A\"\nb:\nsend con \"B\"\n", {"a", "b"}},
      {"send con \"x\r\" a:\r\nb:\r\n", {"b"}},
      {"a:\rb:\rc:\r", {"a", "b", "c"}},  // a lone carriage return: the name starts after it
  };
  for (const auto& c : cases) {
    auto text = Bytes(c.text);
    const LabelScan scan = ScanLabels(text, 100);
    EXPECT_EQ(scan.outcome, LabelScan::Outcome::kOk) << c.text;
    EXPECT_EQ(LabelNames(text, scan), c.labels) << c.text;
  }
}

TEST(ScanLabels, CrLfLabelsAtTheirOffsets) {
  // Rejected candidates (after a comment, after a quoted line end) leave the next line's
  // label where it is.
  auto crlf = Bytes("  one: x\r\n; two:\r\n\"q:\r\n\" three:\r\nfour:\r\n");
  const LabelScan scan = ScanLabels(crlf, 100);
  EXPECT_EQ(LabelNames(crlf, scan), (std::vector<std::string>{"four", "one"}));
  EXPECT_EQ(scan.offsets, (std::vector<uint16_t>{33, 2}));
}

TEST(SearchLabels, FindsEveryLabelOfAnyCount) {
  for (int count = 0; count < 130; ++count) {
    std::string source;
    for (int i = 0; i < count; ++i) source += "l" + std::to_string(1000 + 2 * i) + ":\r\n";
    auto text = Bytes(source);
    const LabelScan scan = ScanLabels(text, 1000);
    ASSERT_EQ(scan.offsets.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::string name = "l" + std::to_string(1000 + 2 * i);
      const int found = SearchLabels(text, scan.offsets, name);
      ASSERT_GE(found, 0) << count << " " << name;
      EXPECT_EQ(CompareLabelWithWord(text, scan.offsets[found], name), 0);
      EXPECT_EQ(SearchLabels(text, scan.offsets, name + "1"), -1);
      EXPECT_EQ(SearchLabels(text, scan.offsets, name.substr(0, 4)), -1);
    }
  }
}

}  // namespace
}  // namespace kesto
