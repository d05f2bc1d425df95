// The built-in functions that need no files or DOS, evaluated as words: one table of calls and
// the kind and text of their results; the square root's bit-pair rounds, the random range, the
// memory reads and the widths of texts in the fonts.
#include "expr/functions.h"

#include <gtest/gtest.h>

#include <string>

#include "../expr/expr_test_support.h"
#include "expr/values.h"
#include "library/random_generator.h"
#include "memory/data_segment.h"

namespace kesto::testing {
namespace {

class FunctionsTest : public ExprFixture {
 protected:
  // The value of a word as text, with its kind; "error N" when it failed.
  std::pair<uint16_t, std::string> Apply(std::string_view word) {
    const Result r = Evaluate(word);
    if (r.value == 0) return {0xFFFF, "error " + std::to_string(r.error)};
    std::pair<uint16_t, std::string> out{values().Kind(r.value), values().TextOf(r.value)};
    values().Free(r.value);
    return out;
  }
};

TEST_F(FunctionsTest, CallsGiveTheirResults) {
  const std::string long_pattern(70, 'p');
  const struct {
    std::string word;
    uint16_t kind;
    std::string text;
  } cases[] = {
      // cutting: counts are lowered to the length, negative counts are no characters
      {"left(hello,2)", kValueText, "he"},
      {"right(hello,2)", kValueText, "lo"},
      {"mid(hello,2,3)", kValueText, "ell"},
      {"mid(hello,4,9)", kValueText, "lo"},
      {"mid(hello,9,2)", kValueText, ""},
      {"left(hello,9)", kValueText, "hello"},
      {"left(hello,-1)", kValueText, ""},
      {"right(hello,-3)", kValueText, ""},
      {"mid(hello,-3,2)", kValueText, "he"},
      {"mid(hello,2,-1)", kValueText, ""},
      // padding
      {"dec(7,3)", kValueText, "007"},
      {"dec(1234,2)", kValueText, "1234"},
      {"dec(-5,4)", kValueText, "00-5"},
      {"pad(ab,4)", kValueText, "  ab"},
      {"pad(ab,-4)", kValueText, "ab"},
      // searching
      {"instr(abcabc,bc)", kValueShort, "2"},
      {"instr(abcabc,bc,3)", kValueShort, "5"},
      {"instr(abcabc,bc,-7)", kValueShort, "2"},
      {"instr(abcabc,bc,99)", kValueShort, "0"},
      {"instr(abc,x)", kValueShort, "0"},
      {"instr(abc,\"\")", kValueShort, "0"},
      {"rinstr(abcabc,bc)", kValueShort, "5"},
      {"rinstr(abcabc,bc,4)", kValueShort, "2"},
      {"rinstr(abcabc,bc,1)", kValueShort, "0"},
      {"rinstr(abcabc,bc,0)", kValueShort, "0"},
      // a pattern longer than the 64-byte work buffer is searched whole
      {"instr(x" + long_pattern + "y," + long_pattern + "y)", kValueShort, "2"},
      {"instr(x" + long_pattern + "," + long_pattern + "y)", kValueShort, "0"},
      // characters, case, codes
      {"hex(255)", kValueText, "0x000000FF"},
      {"hex(-1)", kValueText, "0xFFFFFFFF"},
      {"hex(0x1234abcd)", kValueText, "0x1234ABCD"},
      {"chr(65)", kValueText, "A"},
      {"chr(321)", kValueText, "A"},
      {"chr(0)", kValueText, ""},
      {"asc(\"\")", kValueShort, "0"},
      {"asc(abc)", kValueShort, "97"},
      {"asc(\"~\")", kValueShort, "255"},
      {"string(3,xyz)", kValueText, "xxx"},
      {"string(-2,xyz)", kValueText, ""},
      {"len(hello)", kValueShort, "5"},
      {"len(\"\")", kValueShort, "0"},
      {"lower(\"AbC\")", kValueText, "abc"},
      {"upper(\"aBc1\")", kValueText, "ABC1"},
      // numbers
      {"abs(-5)", kValueLong, "5"},
      {"abs(7)", kValueLong, "7"},
      {"abs(-2147483647-1)", kValueLong, "-2147483648"},
      {"sqrt(16)", kValueLong, "4"},
      {"sqrt(24)", kValueLong, "4"},
      {"sqrt(25)", kValueLong, "4"},
      {"sqrt(36)", kValueLong, "6"},
      {"sqrt(100)", kValueLong, "10"},
      {"sqrt(99)", kValueLong, "8"},
      {"sqrt(9)", kValueLong, "2"},
      {"sqrt(-1)", kValueLong, "65532"},
      {"random(5,5)", kValueShort, "5"},
      {"random(-32768,32767)", kValueShort, "-32768"},
      {"seg(0)", kValueLong, std::to_string(kDataSegment)},
      {"seg(0)==seg(1)", kValueLong, "1"},
      // eval and def
      {"eval(\"1+2*3\")", kValueLong, "7"},
      {"eval(\"left(abcd,3)\")", kValueText, "abc"},
      {"eval(\"nosuch(\")", 0xFFFF, "error 22"},
      {"def(nosuch)", kValueShort, "0"},
      // in text modes every character of the last line counts one
      {"width(hello)", kValueShort, "5"},
      {"width(\"ab\r\ncde\")", kValueShort, "3"},
      // reading into a value that is about to be dropped is refused
      {"read(5,x)", 0xFFFF, "error 22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto [kind, text] = Apply(c.word);
    EXPECT_EQ(text, c.text);
    if (c.kind != 0xFFFF) {
      EXPECT_EQ(kind, c.kind);
    }
  }
}

TEST_F(FunctionsTest, SquareRootFollowsTheBitPairRounds) {
  // 2 * floor(sqrt(floor(n / 4))) up to 2^30
  for (uint32_t n : {0u, 1u, 3u, 4u, 7u, 8u, 1000u, 65535u, 123456789u, 1u << 30}) {
    uint32_t r = 0;
    while ((r + 1) * (r + 1) <= n / 4) ++r;
    EXPECT_EQ(Functions::Sqrt(n), 2 * r) << n;
  }
  EXPECT_EQ(Functions::Sqrt(0xFFFFFFFFu), 65532);
}

TEST_F(FunctionsTest, RandomStaysInItsRangeAndFollowsTheGenerator) {
  program_.random().SeedRandom(12345);
  RandomGenerator copy;
  copy.SeedRandom(12345);
  for (int i = 0; i < 200; ++i) {
    const auto [kind, text] = Apply("random(9,1)");
    EXPECT_EQ(kind, kValueShort);
    EXPECT_EQ(text, std::to_string(1 + copy.RandomBelow(9)));
  }
}

TEST_F(FunctionsTest, PeeksReadBytesWordsAndLongs) {
  pc::Memory& memory = machine_.memory();
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF};
  memory.WriteBlock(pc::FarPtr{0x3000, 0x10}.Linear(), bytes);
  const struct {
    std::string word;
    uint16_t kind;
    std::string text;
  } cases[] = {
      {"peek(0x30000010)", kValueShort, "18"},
      {"peek(0x3000,0x11)", kValueLong, "52"},
      {"peekw(0x30000010)", kValueShort, "13330"},
      {"peekw(0x30000014)", kValueShort, "-1"},
      {"peekw(0x3000,0x14)", kValueLong, "65535"},
      {"peekl(0x30000010)", kValueLong, "2018915346"},
      {"peekl(0x3001,0)", kValueLong, "2018915346"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto [kind, text] = Apply(c.word);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(FunctionsTest, WidthsOfTextsInAGraphicsFont) {
  FontMetrics m = BuiltinFontMetrics();
  m.text_mode = false;
  m.widths['a'] = 5;
  m.widths['b'] = 3;
  // a = 5 + gap, b = 3 + gap, space = 4 + gap; code 255 takes one back; a control sequence
  // and characters without a glyph add nothing
  const struct {
    std::string text;
    int32_t width;
  } cases[] = {
      {"ab", 10},
      {"a b", 15},
      {"ab\xFF", 9},
      {"a\\12!b", 10},
      {"a\\12b", 6 + 9 + 9 + 9 + 4},
      {"\x80", 0},
      {"ab\nab", 10},
      {"ab\x1A"
       "ab",
       10},
  };
  for (const auto& c : cases) EXPECT_EQ(Functions::Width(c.text, m), c.width) << c.text;
  m.quicktext = true;
  EXPECT_EQ(Functions::Width("abc", m), 24);
  m.quicktext = false;
  m.monospace = true;
  EXPECT_EQ(Functions::Width("a b", m), 3 * (8 + 1));
  m.has_font = false;
  EXPECT_EQ(Functions::Width("abc", m), 0);
}

TEST_F(FunctionsTest, WidthsWritesTheTableOfTheBuiltInFont) {
  const Result r = Evaluate("widths(0x30000000)");
  ASSERT_NE(r.value, 0) << r.error;
  values().Free(r.value);
  pc::Memory& memory = machine_.memory();
  auto at = [&](uint16_t i) { return memory.Read8(pc::FarPtr{0x3000, i}); };
  EXPECT_EQ(at('A'), 9);   // the cell and the gap
  EXPECT_EQ(at(' '), 5);   // the space width and the gap
  EXPECT_EQ(at(0x80), 0);  // no glyph
  EXPECT_EQ(at(256), 1);   // gap
  EXPECT_EQ(at(257), 1);   // line gap
  EXPECT_EQ(at(258), 8);   // character width
  EXPECT_EQ(at(259), 8);   // character height
}

}  // namespace
}  // namespace kesto::testing
