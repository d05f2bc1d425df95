// The variable table: lookup order, the global and local regions, frames and dynamic scope,
// and the table's own bytes.
#include "expr/variables.h"

#include <gtest/gtest.h>

#include "expr/values.h"
#include "expr_test_support.h"

namespace kesto::testing {
namespace {

class VariablesTest : public ExprFixture {
 protected:
  Variables& vars() { return expr().variables(); }
  // The number held by the newest variable of that name, or -999 when there is none.
  int32_t Read(std::string_view name) {
    const uint16_t field = vars().FindVariable(name);
    return field == 0 ? -999 : values().ValueToNumber(values().Get(field));
  }
  void Local(std::string_view name, int32_t n) {
    ASSERT_TRUE(vars().SetLocal(name, values().MakeLong(n)));
  }
  void Global(std::string_view name, int32_t n) {
    ASSERT_TRUE(vars().SetGlobal(name, values().MakeLong(n)));
  }
};

TEST(BaseName, KeepsTheLastPartWithoutExtension) {
  EXPECT_EQ(BaseName("a\\b.c"), "b");
  EXPECT_EQ(BaseName("C:Pic.Pcx"), "pic");
  EXPECT_EQ(BaseName("d:\\x\\y.z.w"), "y.z");
  EXPECT_EQ(BaseName("a.b\\c"), "c");
  EXPECT_EQ(BaseName("plain"), "plain");
  EXPECT_EQ(BaseName(".hidden"), "");
}

TEST_F(VariablesTest, TableBytesFollowTheRecordLayout) {
  Global("g", 1);
  Local("ab", 2);
  const DataSegment& ds = program_.data();
  const uint16_t t = vars().table();
  // [1]["g"][value][5] [2]["ab"][value][6] [0]
  EXPECT_EQ(vars().global_size(), 5);
  EXPECT_EQ(vars().local_size(), 6);
  EXPECT_EQ(ds.Read8(t), 1);
  EXPECT_EQ(ds.Read8(t + 1), 'g');
  EXPECT_EQ(ds.Read8(t + 4), 5);
  EXPECT_EQ(ds.Read8(t + 5), 2);
  EXPECT_EQ(ds.Read8(t + 6), 'a');
  EXPECT_EQ(ds.Read8(t + 10), 6);
  EXPECT_EQ(ds.Read8(t + 11), 0);
  EXPECT_EQ(program_.heap().Count(t), 12);
  // a new global goes between the globals and the locals
  Global("h", 3);
  EXPECT_EQ(ds.Read8(vars().table() + 5), 1);
  EXPECT_EQ(ds.Read8(vars().table() + 6), 'h');
  EXPECT_EQ(Read("ab"), 2);
  EXPECT_EQ(Read("h"), 3);
}

TEST_F(VariablesTest, NewestOfANameWinsLocalsBeforeGlobals) {
  Global("x", 1);
  Local("x", 2);
  EXPECT_EQ(Read("x"), 2);
  Global("x", 3);  // changes the global, the local still hides it
  EXPECT_EQ(Read("x"), 2);
  vars().ResetVariables();
  EXPECT_EQ(Read("x"), -999);
  EXPECT_EQ(vars().table(), 0);
}

TEST_F(VariablesTest, FramesDropTheirLocalsAndSeeTheirCallers) {
  Local("x", 1);
  const uint16_t outer_start = vars().frame_start();
  const uint16_t saved = vars().BeginFrame();
  EXPECT_EQ(Read("x"), 1);  // dynamic scope: the caller's local is visible
  Local("x", 2);            // shadows it
  Local("y", 5);
  EXPECT_EQ(Read("x"), 2);
  const uint16_t saved_inner = vars().BeginFrame();
  Local("x", 3);  // not in the current frame yet: a new local
  EXPECT_EQ(Read("x"), 3);
  Local("x", 4);  // in the current frame now: replaced
  vars().EndFrame(saved_inner, saved);
  EXPECT_EQ(Read("x"), 2);
  EXPECT_EQ(Read("y"), 5);
  vars().EndFrame(saved, outer_start);
  EXPECT_EQ(Read("x"), 1);
  EXPECT_EQ(Read("y"), -999);
}

TEST_F(VariablesTest, DroppingAFrameGivesTheNearMemoryBack) {
  Global("keep", 1);
  const uint16_t free_before = program_.heap().NearFreeBytes();
  const uint16_t saved = vars().BeginFrame();
  for (int i = 0; i < 50; ++i) Local("v" + std::to_string(i), i);
  EXPECT_EQ(Read("v49"), 49);
  vars().EndFrame(saved, 0);
  EXPECT_EQ(Read("v0"), -999);
  EXPECT_EQ(Read("keep"), 1);
  EXPECT_EQ(program_.heap().NearFreeBytes(), free_before);
}

TEST_F(VariablesTest, NamesMustFitTheLengthByte) {
  EXPECT_EQ(vars().NewLocal(""), 0);
  // the record length byte holds the name length + 4
  EXPECT_EQ(vars().NewLocal(std::string(252, 'a')), 0);
  EXPECT_NE(vars().NewLocal(std::string(251, 'a')), 0);
  EXPECT_NE(vars().FindVariable(std::string(251, 'a')), 0);
}

}  // namespace
}  // namespace kesto::testing
