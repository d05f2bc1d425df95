// Console output reaches the host's streams and the screen, as DOS's console driver shows it.
#include <gtest/gtest.h>

#include "dos_test_support.h"
#include "pc/video/video_system.h"

namespace pc::dos::testing {
namespace {

class ConsoleScreenTest : public DosTest {};

TEST_F(ConsoleScreenTest, PrintedTextAppearsOnTheTextScreenAndInTheSink) {
  std::string sunk;
  machine.dos().SetConsoleSink([&](int, std::string_view text) { sunk += text; });
  Regs mode;
  mode.set_ax(0x0003);
  ASSERT_TRUE(machine.Int(0x10, mode).ok());
  CallWithName(0x09, 0, "Hello$");
  Write(2, "\r\nsecond line");
  EXPECT_EQ(sunk, "Hello\r\nsecond line");
  std::vector<std::string> rows;
  ASSERT_TRUE(machine.video().TextScreen(rows));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 6), "Hello ");
  EXPECT_EQ(rows[1].substr(0, 11), "second line");
}

}  // namespace
}  // namespace pc::dos::testing
