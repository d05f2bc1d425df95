// The keyword search over sorted name tables: every entry is found, words between or beyond
// the entries are not, for every table size the interpreter uses and many others.
#include "expr/find_keyword.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

TEST(FindKeyword, FindsEveryEntryAndNothingElse) {
  for (int count = 2; count <= 300; ++count) {
    std::vector<std::string> names = {""};
    for (int i = 1; i < count; ++i) names.push_back("k" + std::to_string(1000 + 2 * i));
    std::vector<std::string_view> table(names.begin(), names.end());
    for (int i = 1; i < count; ++i) {
      ASSERT_EQ(FindKeyword(table[i], table), i) << "count " << count;
      // A word sorting just above entry i ("k1002" < "k10020" < "k1004") is no entry.
      ASSERT_EQ(FindKeyword(names[i] + "0", table), 0) << "count " << count;
    }
    EXPECT_EQ(FindKeyword("a", table), 0);
    EXPECT_EQ(FindKeyword("z", table), 0);
    EXPECT_EQ(FindKeyword("", table), 0);
  }
}

TEST(FindKeyword, ComparesBytesUnsignedAndExactly) {
  const std::vector<std::string_view> table = {"", "box", "boxes", "line", "\xC4x"};
  EXPECT_EQ(FindKeyword("box", table), 1);
  EXPECT_EQ(FindKeyword("boxes", table), 2);
  EXPECT_EQ(FindKeyword("\xC4x", table), 4);
  EXPECT_EQ(FindKeyword("Box", table), 0);
  EXPECT_EQ(FindKeyword("bo", table), 0);
  EXPECT_EQ(FindKeyword("boxe", table), 0);
}

TEST(FindKeyword, EmptyTableFindsNothing) {
  const std::vector<std::string_view> table = {""};
  EXPECT_EQ(FindKeyword("x", table), 0);
}

}  // namespace
}  // namespace kesto
