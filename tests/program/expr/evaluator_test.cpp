// Words evaluated into values: ranks and grouping, conversions, texts and quoting, the end of a
// word, function-call forms, the skip flag and the errors of malformed words.
#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <string>

#include "expr/values.h"
#include "expr_test_support.h"

namespace kesto::testing {
namespace {

// Checks how one word of script text becomes a value. The tests pass texts to the fixture's
// Evaluate, which copies them to the near heap, runs the evaluator and collects the reported
// error. What comes back is either a value with its type and consumed length, or value 0 with an
// error code. Evaluate frees its copy of the text but not the result, so each test releases the
// value after reading it. The last tests cover size limits, the skip flag, heap balance and the
// service that writes results into memory.
class EvaluatorTest : public ExprFixture {};

// Type and text are both compared because different types can print alike: "12" stays a text,
// while "x10+0" gives a Long that prints "10".
struct Case {
  std::string_view word;
  uint16_t kind;          // expected type code
  std::string_view text;  // expected value as text
};

TEST_F(EvaluatorTest, WordsGiveTheirValues) {
  // Grouping from the right shows in 10-3-2, which is 10-(3-2) = 9, and in 1<<2<3, which is
  // 1<<(2<3) = 2. The "+" binds tighter than "$", so 2+3$4 joins 5 and 4 into "54". 3==03 compares
  // two different texts and gives 0, but 03+0 is a number, so 3==03+0 gives 1.
  const Case cases[] = {
      // numbers stay texts until an operator needs them
      {"12", kValueText, "12"},
      {"0x1F", kValueText, "0x1f"},
      {"0x1F+0", kValueLong, "31"},
      {"x10+0", kValueLong, "10"},
      {"12abc+0", kValueLong, "12"},
      {"abc+0", kValueLong, "0"},
      // ranks: lower binds tighter, equal ranks group from the right
      {"10-3-2", kValueLong, "9"},
      {"16/4/2", kValueLong, "8"},
      {"2*3+4", kValueLong, "10"},
      {"1+2*3", kValueLong, "7"},
      {"2*3-1", kValueLong, "5"},
      {"1+1<3", kValueLong, "1"},
      {"1<<2<3", kValueLong, "2"},
      {"5&3|8", kValueLong, "1"},
      {"3>2==1", kValueLong, "1"},
      {"1==1>0", kValueLong, "1"},
      {"2+3$4", kValueText, "54"},
      {"1$2+3", kValueText, "15"},
      {"1||0&&0", kValueLong, "1"},
      {"(1||0)&&0", kValueLong, "0"},
      // arithmetic
      {"7/0", kValueLong, "0"},
      {"7%0", kValueLong, "0"},
      {"-7/2", kValueLong, "-3"},
      {"-7%2", kValueLong, "-1"},
      {"2147483647+1", kValueLong, "-2147483648"},
      {"1<<33", kValueLong, "0"},
      {"1<<31", kValueLong, "-2147483648"},
      {"-8>>1", kValueLong, "-4"},
      {"-8>>40", kValueLong, "-1"},
      {"1<<258", kValueLong, "4"},
      {"6^3", kValueLong, "5"},
      {"3>=3", kValueLong, "1"},
      {"3<=2", kValueLong, "0"},
      {"-1<0", kValueLong, "1"},
      // unary operators
      {"-(2+3)", kValueLong, "-5"},
      {"-x", kValueLong, "0"},
      {"!0", kValueShort, "1"},
      {"!5", kValueShort, "0"},
      {"!!7", kValueShort, "1"},
      // comparisons: two texts byte by byte, otherwise numbers
      {"3==03", kValueLong, "0"},
      {"3==03+0", kValueLong, "1"},
      {"\"b\"!=\"a\"", kValueLong, "-1"},
      {"\"a\"!=\"b\"", kValueLong, "1"},
      {"\"a\"!=\"a\"", kValueLong, "0"},
      {"\"a\"<>\"ab\"", kValueLong, "1"},
      {"abc==abc", kValueLong, "1"},
      // texts, quoting and concatenation
      {"Hello", kValueText, "hello"},
      {"\"Hello\"", kValueText, "Hello"},
      {"\"a~b\"", kValueText,
       "a\xFF"
       "b"},
      {"\"a\\\"b\\\\c\\~d\\e\"", kValueText, "a\"b\\c~d\\e"},
      {"\"open", kValueText, "open"},
      {"\"x y,z\"", kValueText, "x y,z"},
      {"abc$def", kValueText, "abcdef"},
      {"\"abc\"\"def\"", kValueText, "abcdef"},
      {"abc\"def\"", kValueText, "abc\"def\""},
      {"my-pic", kValueText, "my-pic"},
      {"a-b-c", kValueText, "a-b-c"},
      {"a-1", kValueLong, "-1"},
      {"c:\\dir\\f.txt", kValueText, "c:\\dir\\f.txt"},
      // empty and minus-only words; an unclosed group is tolerated
      {"", kValueText, ""},
      {",", kValueText, ""},
      {"-", kValueText, "-"},
      {"(3+4", kValueLong, "7"},
      {"((2))", kValueText, "2"},
      // the index marker
      {"a[3]", kValueText, "[3"},
      // function calls: the argument forms pick the code; a "-" before a call is a minus
      {"left(abc,2)", kValueText, "ab"},
      {"left( abc, 2)", kValueText, "ab"},
      {"mid(hello,2,3)", kValueText, "ell"},
      {"instr(abcabc,bc)$instr(abcabc,bc,3)", kValueText, "25"},
      {"a-len(xy)", kValueLong, "-2"},
      {"len(left(abcd,3)$x)*2", kValueLong, "8"},
      {"(len)(ab)", kValueShort, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word));
    const Result r = Evaluate(c.word);
    // Value 0 stands for an error and has no type or text to read, so the test must stop here.
    ASSERT_NE(r.value, 0) << "error " << r.error;
    EXPECT_EQ(values().Kind(r.value), c.kind);
    EXPECT_EQ(values().TextOf(r.value), c.text);
    // Kind and TextOf read the value through its handle, so it is released only after both checks.
    values().Free(r.value);
  }
}

// The consumed length counts from the start of the text, leading blanks included: "  x;y" gives 3
// for two blanks and the x. In "(1)+2," the closing parenthesis belongs to an open group, so the
// word runs on to the comma and gives 5.
TEST_F(EvaluatorTest, WordEndsWhereTheCursorStops) {
  const struct {
    std::string_view word;
    size_t consumed;
    std::string_view text;
  } cases[] = {
      {"abc,def", 3, "abc"}, {"abc def", 3, "abc"}, {"1 + 2", 1, "1"},
      {"  x;y", 3, "x"},     {"3)", 1, "3"},  // the ")" is left for the caller
      {"(1)+2,", 5, "3"},    {"abc\r\n", 3, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word));
    const Result r = Evaluate(c.word);
    ASSERT_NE(r.value, 0);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(values().TextOf(r.value), c.text);
    values().Free(r.value);
  }
}

TEST_F(EvaluatorTest, MalformedWordsAreReported) {
  // An unclosed group alone is tolerated, as "(3+4" shows, so the error for 41 of them comes from
  // the depth.
  const std::string deep_open(41, '(');
  // The word is an owning string, not a view, because deep_open + "1" is a temporary that a view
  // would outlive.
  const struct {
    std::string word;
    int error;
  } cases[] = {
      {"a=b", 22},       {"1!2", 22},
      {"1+", 22},        {"--", 22},
      {")", 22},         {"()", 22},
      {"#", 22},         {"1+#", 22},
      {"nosuch(1)", 22}, {"len(abc ,2)", 22},
      {"len()", 22},     {"left(abc)", 22},
      {"len(a,b)", 22},  {deep_open + "1", 22},
      {"@x", 24},        {"@", 23},
      {"@\"\"", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Result r = Evaluate(c.word);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(EvaluatorTest, FortyPendingOperatorsFitButNotMore) {
  // 39 groups and the operand fit the 40-entry stacks.
  const std::string word = std::string(39, '(') + "5";
  const Result r = Evaluate(word);
  ASSERT_NE(r.value, 0);
  EXPECT_EQ(values().TextOf(r.value), "5");
  values().Free(r.value);
  // 45 minus signs are more than the 40 entries. Grouping from the left would keep only one
  // operator pending and let this chain pass.
  const std::string long_chain = [] {
    std::string s = "1";
    for (int i = 0; i < 45; ++i) s += "-1";
    return s;
  }();
  EXPECT_EQ(Evaluate(long_chain).error, 22);  // right-grouping keeps every "-" pending
}

// Length alone is no error for a plain text, which must come back whole. Pending operators,
// reference names and nested calls do have limits, and passing them must end in error 22.
TEST_F(EvaluatorTest, LongWordsStayInBounds) {
  const std::string name(20000, 'q');
  Result r = Evaluate(name);
  ASSERT_NE(r.value, 0);
  EXPECT_EQ(values().TextOf(r.value), name);
  // The text copy and the value each take over 20000 bytes of a 64 KB segment, so this one is
  // released before the next long words are placed.
  values().Free(r.value);
  std::string sum;
  for (int i = 0; i < 10000; ++i) sum += "1+";
  EXPECT_EQ(Evaluate(sum + "1").error, 22);
  EXPECT_EQ(Evaluate("@" + name).error, 22);  // longer than a reference name may be
  std::string calls;
  for (int i = 0; i < 5000; ++i) calls += "len(";
  EXPECT_EQ(Evaluate(calls + "1").error, 22);  // nesting is bounded before the stack is
}

TEST_F(EvaluatorTest, SkipFlagMakesReferencesAndCallsOne) {
  // The flag stays set from one Evaluate to the next until it is cleared below.
  expr().evaluator().set_skip(true);
  for (std::string_view word : {"@x", "len(abc)", "@undefined+1", "left(@y,2)"}) {
    SCOPED_TRACE(std::string(word));
    const Result r = Evaluate(word);
    ASSERT_NE(r.value, 0) << "error " << r.error;
    // Operators still work while skipping: the reference counts as 1, so @undefined+1 is 1+1 = 2.
    // Without the flag, @x alone gives error 24.
    EXPECT_EQ(values().ValueToNumber(r.value), word == "@undefined+1" ? 2 : 1);
    values().Free(r.value);
  }
  expr().evaluator().set_skip(false);
  EXPECT_EQ(expr().variables().table(), 0);  // nothing was created
}

// The words include failing ones such as 1+#, where an operand has been read before the error, so
// the error path must also give back what it allocated.
TEST_F(EvaluatorTest, NothingIsLeftOnTheHeap) {
  const uint16_t free_before = program_.heap().NearFreeBytes();
  for (std::string_view word :
       {"1+2*3", "a$b$c", "((1", "a[3]", "1+#", "@x", "\"q\"!=\"r\"", "nosuch(1,2)"}) {
    const Result r = Evaluate(word);
    // For the failing words this passes 0 to Free.
    values().Free(r.value);
  }
  EXPECT_EQ(program_.heap().NearFreeBytes(), free_before);
}

TEST_F(EvaluatorTest, EvaluationServiceGivesNumbersAndTexts) {
  pc::Memory& memory = machine_.memory();
  DataSegment& ds = program_.data();
  const pc::FarPtr text{0x3000, 0x0010};
  const pc::FarPtr out{0x3000, 0x0200};
  // The four dots only reserve room: the Long result is stored over them as four raw bytes.
  const uint16_t near_out = values().MakeText("....");
  memory.WriteString(text.Linear(), "6*7");
  // The flag decides how the last argument is read: with true it is a near offset that receives a
  // 32-bit number, with false a packed far pointer that receives a text.
  EXPECT_EQ(expr().evaluator().EvaluationService(true, text, near_out), kValueLong);
  EXPECT_EQ(ds.Read32(near_out), 42u);
  memory.WriteString(text.Linear(), "Ab$\"Cd\"");
  EXPECT_EQ(expr().evaluator().EvaluationService(false, text, out.Packed()), kValueText);
  EXPECT_EQ(memory.ReadString(out.Linear()), "abCd");
  // a text past 255 characters is cut to 255
  memory.WriteString(text.Linear(), std::string(300, 'x'));
  EXPECT_EQ(expr().evaluator().EvaluationService(false, text, out.Packed()), kValueText);
  EXPECT_EQ(memory.ReadString(out.Linear()).size(), 255u);
  // a failed evaluation stores nothing useful and gives no type code
  memory.WriteString(text.Linear(), "1+#");
  EXPECT_EQ(expr().evaluator().EvaluationService(true, text, near_out), 0xFFFF);
  // The 42 stored by the first call is gone, so a caller finds 0 there and not an old result.
  EXPECT_EQ(ds.Read32(near_out), 0u);
  // The service was called directly and not through Evaluate, so the error is still waiting to be
  // collected.
  EXPECT_EQ(TakeError(), 22);
  values().Free(near_out);
}

}  // namespace
}  // namespace kesto::testing
