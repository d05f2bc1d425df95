// Command-line words and option words.
#include <gtest/gtest.h>

#include <string>

#include "startup/command_line.h"
#include "startup/options.h"

namespace kesto {
namespace {

// Feeds literal command tails to SplitCommandLine as raw bytes and single option words to
// ParseOption, and compares the results with fixed expectations. The two are checked apart: the
// splitter leaves the slash on an option word, while the option cases are written without it.
CommandWords Split(std::string_view tail) {
  return SplitCommandLine(std::span(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()));
}

TEST(CommandLine, SplitsOnBlanksAndTabsAndLowerCases) {
  // The leading blank, the tab and the double blank must not yield empty words, so exactly three
  // words are left.
  const CommandWords w = Split(" DEMO.KL\tIntro  /S ");
  EXPECT_FALSE(w.too_many);
  EXPECT_EQ(w.words, (std::vector<std::string>{"demo.kl", "intro", "/s"}));
  EXPECT_TRUE(Split("").words.empty());
}

TEST(CommandLine, AcceptsThirtyWordsButNotThirtyOne) {
  std::string tail;
  // Adds w0 to w29, which is 30 words; the extra x below makes 31 and sets too_many.
  for (int i = 0; i < 30; ++i) tail += " w" + std::to_string(i);
  EXPECT_FALSE(Split(tail).too_many);
  EXPECT_EQ(Split(tail).words.size(), 30u);
  EXPECT_TRUE(Split(tail + " x").too_many);
}

TEST(Options, NamesValuesAndSeparators) {
  struct Case {
    std::string_view text;
    Option option;
    bool bad_separator;
    std::string_view value;
  };
  const Case cases[] = {
      {"a", Option::kA, false, ""},
      {"s", Option::kS, false, ""},
      {"s5", Option::kS, false, ""},  // options without a value ignore what follows
      {"dm:300", Option::kDm, false, "300"},
      {"dm=300", Option::kDm, true, "300"},  // wrong separator: reported, value still read
      {"diskmax:12", Option::kDiskmax, false, "12"},
      {"v:l1", Option::kV, false, "l1"},
      {"v", Option::kV, true, ""},
      {"vesa", Option::kVesa, false, ""},
      {"xmsmax:64", Option::kXmsmax, false, "64"},
      {"nosvga", Option::kNosvga, false, ""},
      {"q", Option::kNone, false, ""},
      {"", Option::kNone, false, ""},
      {"biospalx", Option::kNone, false, ""},
  };
  // The streamed text names the failing row, as the loop goes on after a mismatch.
  for (const Case& c : cases) {
    const ParsedOption p = ParseOption(c.text);
    EXPECT_EQ(p.option, c.option) << c.text;
    EXPECT_EQ(p.bad_separator, c.bad_separator) << c.text;
    EXPECT_EQ(p.value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace kesto
