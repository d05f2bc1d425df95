// The number reader and writer, and the number and text every kind of value stands for.
#include "expr/values.h"

#include <gtest/gtest.h>

#include <climits>

#include "expr/number_text.h"
#include "expr_test_support.h"

namespace kesto::testing {
namespace {

// Checks the number reader and writer as plain functions on literal cases, then the value
// conversions on real blocks in the near heap of the fixture's program. A value is passed around
// as the near offset of its block, and the block's kind decides how its bytes turn into a number
// or a text. The fixture tests allocate a block, fill it through the data segment or a slot,
// convert it and free it again.
TEST(TextToNumber, ReadsAsTheLanguageDoes) {
  // Numbers too big for 32 bits keep their low 32: 4294967296 is 2^32 and gives 0, and 0x123456789
  // loses its top digit. Letters past f still count as hex digits, so 0xz is 35.
  const struct {
    std::string_view text;
    int32_t number;
  } cases[] = {
      {"x10", 10},
      {"12abc", 12},
      {"-5", -5},
      {"abc", 0},
      {"", 0},
      {"0", 0},
      {"007", 7},
      {"0-5", -5},
      {"+7", 7},
      {"+-7", -7},
      {"-+7", 0},
      {"ab{5", 5},
      {"ab{{5", 0},
      {"\xFF"
       "9",
       9},
      {"0x1F", 31},
      {"0XfF", 255},
      {"0xg", 16},
      {"0xz", 35},
      {"0x", 0},
      {"0x12 34", 0x12},
      {"0xFFFFFFFF", -1},
      {"0x123456789", 0x23456789},
      {"4294967296", 0},
      {"2147483648", INT32_MIN},
      {"12.5", 12},
      {" 5", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToNumber(c.text), c.number) << c.text;
  }
}

TEST(NumberToText, DecimalWithSign) {
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(-45), "-45");
  // INT32_MIN has no positive counterpart in 32 bits, so a writer that simply negates first would
  // fail here.
  EXPECT_EQ(NumberToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(NumberToText(INT32_MAX), "2147483647");
}

class ValuesTest : public ExprFixture {};

TEST_F(ValuesTest, NumberOfEachKind) {
  DataSegment& ds = program_.data();
  NearHeap& heap = program_.heap();
  // The data segment sits in the high word, so OR-ing in a near offset gives the far address as
  // one 32-bit number.
  const uint32_t segment = uint32_t{kDataSegment} << 16;
  const struct {
    uint16_t kind;
    uint32_t first_dword;
    bool addressed;  // the number is the block's own far address
    bool pointed;    // the number is ds:(first word)
    int32_t expected;
  } cases[] = {
      {1, 0xFFFFFFFE, false, false, -2},
      {2, 7, false, false, 7},
      {3, 0xFFFF, false, false, -1},
      {4, 0xFFFF, false, false, 65535},
      {16, 0x12345678, false, false, 0x12345678},
      {22, 5, false, false, 5},
      {24, 0x00030002, false, false, 0x00030002},
      {7, 0, true, false, 0},
      {32, 0, true, false, 0},
      {43, 0, true, false, 0},
      {8, 0x1234, false, true, 0},
      {37, 0x0042, false, true, 0},
      {40, 9, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // A handle list gets two elements because a whole dword is written into it below.
    const uint16_t v = heap.NearAlloc(c.kind, c.kind == kKindHandleList ? 2 : 1);
    ASSERT_NE(v, 0);
    // The write is matched to the element size so it stays inside the block; blocks of smaller
    // elements are left unwritten. Kinds 3 and 4 get the same 0xFFFF yet must read as -1 and
    // 65535.
    if (ElementSize(c.kind) >= 4 || c.kind == kKindHandleList)
      ds.Write32(v, c.first_dword);
    else if (ElementSize(c.kind) >= 2)
      ds.Write16(v, static_cast<uint16_t>(c.first_dword));
    int32_t expected = c.expected;
    // The block's offset is known only after the allocation, so the table cannot hold this number.
    if (c.addressed) expected = static_cast<int32_t>(segment | v);
    if (c.pointed) expected = static_cast<int32_t>(segment | (c.first_dword & 0xFFFF));
    EXPECT_EQ(values().ValueToNumber(v), expected);
    heap.NearFree(v);
  }
  EXPECT_EQ(values().ValueToNumber(0), 0);
}

TEST_F(ValuesTest, ByteBlocksReadAsTextsUpToTheirEnd) {
  DataSegment& ds = program_.data();
  const uint16_t bytes = program_.heap().NearAlloc(kKindBytes, 3);
  ds.WriteString(bytes, "42x", false);  // no NUL inside the block's count
  EXPECT_EQ(values().ValueToNumber(bytes), 42);
  EXPECT_EQ(values().TextOf(bytes), "42x");
  program_.heap().NearFree(bytes);
}

TEST_F(ValuesTest, ValueToTextReplacesTheSlot) {
  const uint16_t slot = program_.heap().NearAllocZero(kKindOwnedList, 2);
  values().Set(slot, values().MakeShort(-12));
  ASSERT_TRUE(values().ValueToText(slot));
  EXPECT_TRUE(values().IsText(values().Get(slot)));
  EXPECT_EQ(values().TextOf(values().Get(slot)), "-12");
  // Keeping the offset shows that the second call leaves the very same block in place, not just an
  // equal text.
  const uint16_t text = values().Get(slot);
  ASSERT_TRUE(values().ValueToText(slot));  // a text stays as it is
  EXPECT_EQ(values().Get(slot), text);
  program_.heap().NearFree(slot);  // frees the owned text too
}

}  // namespace
}  // namespace kesto::testing
