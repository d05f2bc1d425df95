// Key names both ways: the parser's prefixes and rows, and that every code with a name reads
// back as that code, while codes without one get the empty text.
#include "input/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kesto {
namespace {

// Checks the conversion from key name to code and back, first on example tables and then over a
// whole range of codes. Codes up to 255 stand for characters, and higher ones are a scan code plus
// 256. The parser accepts more spellings than the writer produces, such as enter beside return for
// 13, so only the way from code to name and back to code is exact.
TEST(KeyNames, ParseKeyName) {
  // F1 has scan code 59, hence 256 + 59 = 315. When prefixes are combined, Shift beats Ctrl and
  // Ctrl beats Alt in either order: shift-ctrl-x gives 88, the same as shift-x.
  const struct {
    std::string name;
    int32_t code;
  } cases[] = {
      {"f1", 315},
      {"F1", 315},
      {"Ctrl-F1", 350},
      {"cTRL-f1", 350},
      {"shift-f1", 340},
      {"ctrl-alt-f1", 350},
      {"alt-ctrl-f1", 350},
      {"alt-f10", 369},
      {"shift-ctrl-x", 88},
      {"alt-up", -1},
      {"x", 120},
      {"shift-x", 88},
      {"ctrl-x", 24},
      {"alt-x", 301},
      {"shift-5", -1},
      {"5", 53},
      {"f11", 389},
      {"alt-f12", 396},
      {"shift-tab", 271},
      {"tab", 9},
      {"ctrl-backsp", 127},
      {"alt-space", 32},
      {"ctrl-return", 10},
      {"enter", 13},
      {"ctrl-pgup", 388},
      {"shift-home", 55},
      {"alt-alt-q", 272},
      {"ctrl-up", -1},
      {"", 0},
      {"alt-", -1},
      {"ctrl-", -1},
      {"f13", -1},
      {"xy", -1},
      {"A", 65},
      {"-", 45},
      {"\xE9", 0xE9},
      {"ctrl-\\", 28},
      {"ctrl-_", 31},
      {"ctrl-1", -1},
      {"alt-esc", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseKeyName(c.name), c.code) << c.name;
}

TEST(KeyNames, KeyNameExamples) {
  // Code 330 is 256 + 74, a gap between named scan codes, so its name is empty.
  const struct {
    uint16_t code;
    std::string name;
  } cases[] = {
      {315, "f1"},  {340, "shift-f1"}, {272, "alt-q"},     {1, "ctrl-a"},      {127, "ctrl-backsp"},
      {65, "A"},    {0, ""},           {28, "ctrl-\\"},    {13, "return"},     {10, "ctrl-j"},
      {389, "f11"}, {396, "alt-f12"},  {271, "shift-tab"}, {375, "ctrl-home"}, {369, "alt-f10"},
      {255, ""},    {256, ""},         {330, ""},          {512, ""},          {65535, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.code), c.name) << c.code;
}

// The codes that have names: every character but 255, and these scan codes behind 256.
std::set<int> NamedCodes() {
  std::set<int> codes;
  for (int c = 1; c <= 254; ++c) codes.insert(c);
  // Both ends of a range are included, so {75, 75} adds the single code 331.
  const int scans[][2] = {{15, 25}, {30, 38}, {44, 50},  {59, 68},   {71, 73},
                          {75, 75}, {77, 77}, {79, 113}, {115, 119}, {132, 140}};
  for (const auto& range : scans) {
    for (int s = range[0]; s <= range[1]; ++s) codes.insert(256 + s);
  }
  return codes;
}

TEST(KeyNames, ExactInversesOverTheNamedCodes) {
  const std::set<int> named = NamedCodes();
  // The highest named code is 256 + 140 = 396, so the sweep also covers many codes beyond it that
  // must stay nameless.
  for (int code = 0; code < 1024; ++code) {
    const std::string name = KeyName(static_cast<uint16_t>(code));
    ASSERT_LT(name.size(), kKeyNameBufferSize);
    // Nameless codes skip the way back, since the empty text parses to 0 and not to the code.
    if (named.count(code) == 0) {
      EXPECT_EQ(name, "") << code;
      continue;
    }
    ASSERT_FALSE(name.empty()) << code;
    EXPECT_EQ(ParseKeyName(name), code) << name;
  }
}

}  // namespace
}  // namespace kesto
