// The mouse in whole scripts with scripted mouse input: positions and buttons read back by
// getmouse (the driver's own position and this program's acceleration), press and release
// events taken once, ifmouse regions and its time limit, a script that waits for a click on a
// region, sense and window, no driver at all, and fakemouse.
#include <gtest/gtest.h>

#include "flow_run_support.h"

namespace kesto::testing {
namespace {

using MouseScriptsTest = ScriptRunTest;

void RunCases(ScriptRunTest& test, const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script + " / " + c.keys);
    const ScriptRun run = test.Run(c.script, c.keys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// Mode M is 640 x 480, as the driver's own screen for it: with acceleration off a display
// pixel (x, y from the top) is the script's (x, 479 - y).
constexpr const char* kSetUp = "video m\nset mouseaccel 0\nmouse on\n";
constexpr const char* kShow = "set o @b$\" \"$@x$\" \"$@y\n";

std::string Script(const std::string& body) {
  return std::string(kSetUp) + body;
}

TEST_F(MouseScriptsTest, GetmouseReadsPositionAndButtons) {
  RunCases(
      *this,
      {
          {Script("wait 100\ngetmouse b x y\n") + kShow, "1 100 399", "@0.5 move:100,80 press:1"},
          {Script("wait 100\ngetmouse b x y\n") + kShow, "3 639 0",
           "@0.5 move:900,900 press:1 press:2"},
          {Script("wait 100\ngetmouse b x y\n") + kShow, "4 0 479", "@0.5 move:0,0 press:3"},
          // set position moves the pointer; the offset is added to what a script gives
          {Script("offset 10 20\nmouse position 5 6\ngetmouse b x y\n") + kShow, "0 15 26"},
          // the limits clamp the pointer
          {Script("mouse window 100 100 200 200\nwait 100\ngetmouse b x y\n") + kShow, "0 200 100",
           "@0.5 move:600,470"},
          // empty words are skipped
          {Script("set x 7\nwait 100\ngetmouse b \"\" y\n") + kShow, "1 7 399",
           "@0.5 move:100,80 press:1"},
      });
}

TEST_F(MouseScriptsTest, AccelerationScalesRawMotion) {
  // The driver starts at (320, 240) and counts 8 mickeys per 8 pixels across, 16 down; this
  // program starts at the middle (319, 239). Motion m is first multiplied by 2^k, k being
  // the bit length of |m| shifted right by 7 - h, then divided by the divisor.
  RunCases(*this, {
                      // h = 5, v = 1: divisor 2; 100 mickeys (7 bits, k = 1) give 100 pixels
                      {"video m\nmouse on\nwait 100\ngetmouse b x y\n" + std::string(kShow),
                       "0 419 239", "@0.5 move:420,240"},
                      // 10 mickeys across (k = 1) give 10; 20 down (5 bits, k = 1) give 20 upwards
                      {"video m\nmouse on\nwait 100\ngetmouse b x y\n" + std::string(kShow),
                       "0 329 219", "@0.5 move:330,250"},
                      // h = 0: motion divided by the base divisor only (1 here), never multiplied
                      {"video m\nmouse on\nmouse sense 0 0\nwait 100\ngetmouse b x y\n" +
                           std::string(kShow),
                       "0 419 199", "@0.5 move:420,260"},
                      // a 320-wide mode halves the motion: base divisor 2, times v + 1 = 2
                      {"video l\nmouse on\nwait 100\ngetmouse b x y\n" + std::string(kShow),
                       "0 209 99", "@0.5 move:210,100"},
                  });
}

TEST_F(MouseScriptsTest, SenseArguments) {
  for (const char* bad : {"mouse sense 8 0", "mouse sense 0 -1", "mouse sideways"}) {
    const ScriptRun run = Run(std::string("video m\n") + bad);
    EXPECT_EQ(run.exit_code, 1) << bad;
    EXPECT_EQ(run.err, "test.txt(3): Illegal argument(s)\r\n") << bad;
  }
  // mouse sense alone is h = 1, v = 5: 100 mickeys (k = 7 >> 6 = 0) over divisor 6 give 16
  RunCases(*this,
           {{"video m\nmouse on\nmouse sense\nwait 100\ngetmouse b x y\n" + std::string(kShow),
             "0 335 239", "@0.5 move:420,240"}});
}

TEST_F(MouseScriptsTest, PressAndReleaseAreReportedOnce) {
  RunCases(*this,
           {
               {Script("wait 100\ngetmouse b x y 0\n") + kShow +
                    "getmouse b x y 0\nset o @o$\" \"$@b\n"
                    "getmouse b x y 1\nset o @o$\" \"$@b$\" \"$@x$\" \"$@y\n",
                "1 100 399 0 1 200 399", "@0.3 move:100,80 press:1 @0.4 move:200,80 release:1"},
           });
}

TEST_F(MouseScriptsTest, IfmouseTestsButtonsAndRegions) {
  RunCases(
      *this,
      {
          // no button and no limit: false at once
          {Script("ifmouse 1 yes\nset o no\ngoto e\nyes:\nset o yes\ne:"), "no"},
          // mask 0: true without a button
          {Script("ifmouse 0 yes\nset o no\ngoto e\nyes:\nset o yes\ne:"), "yes"},
          // inside and outside the rectangle, edges included
          {Script("wait 100\nifmouse 1 yes 50 399 100 450\nset o no\ngoto e\nyes:\nset o yes\ne:"),
           "yes", "@0.5 move:100,80 press:1"},
          {Script("wait 100\nifmouse 1 yes 101 350 150 450\nset o no\ngoto e\nyes:\nset o "
                  "yes\ne:"),
           "no", "@0.5 move:100,80 press:1"},
          // the right button does not meet mask 1; without a label the block is skipped
          {Script("wait 100\nifmouse 1\nset o a\nelse\nset o b\nendif"), "b",
           "@0.5 move:100,80 press:2"},
          // a time limit waits for the button, and its own target is taken when it runs out
          {Script("ifmouse 1 yes 0 0 639 479 0 50 late\nset o no\ngoto e\nyes:\nset o yes\ngoto "
                  "e\nlate:\nset o late\ne:"),
           "late"},
          {Script("ifmouse 1 yes 0 0 639 479 0 50 late\nset o no\ngoto e\nyes:\nset o yes\ngoto "
                  "e\nlate:\nset o late\ne:"),
           "yes", "@0.2 move:100,80 press:1 @0.3 release:1"},
          // with ifmouseget off and no limit, the state of the last getmouse is tested
          {Script("set ifmouseget off\ngetmouse b x y\nwait 100\nifmouse 1 yes\nset o no\ngoto "
                  "e\nyes:\nset o yes\ne:"),
           "no", "@0.5 move:100,80 press:1"},
          // a missing corner is an error
      });
  const ScriptRun bad = Run(Script("wait 100\nifmouse 1 yes 10 10 20"), "@0.5 press:1");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "test.txt(6): Illegal argument(s)\r\n");
}

TEST_F(MouseScriptsTest, ScriptWaitingForAClickOnARegion) {
  // The menu loop polls ifmouse between waits; a click outside does nothing, the click on
  // the box is taken.
  const std::string script = Script(
      "timer\nmark 300\nifmouse 1 hit 200 200 300 300\nwait 1\nloop\nset o none\ngoto e\n"
      "hit:\nset o hit\ne:");
  RunCases(*this,
           {
               {script, "none", "@0.5 move:10,10 press:1 @0.6 release:1"},
               {script, "hit", "@0.5 move:10,10 press:1 @0.6 release:1 @1 move:250,230 press:1"},
           });
}

TEST_F(MouseScriptsTest, IfmouseWithColourWaitsForTheRelease) {
  const std::string script =
      Script("wait 60\nifmouse 1 yes 50 350 150 450 4\nset o no\ngoto e\nyes:\nset o yes\ne:");
  RunCases(*this, {
                      {script, "yes", "@0.5 move:100,80 press:1 @0.7 release:1"},
                      // dragged out before the release
                      {script, "no", "@0.5 move:100,80 press:1 @0.65 move:300,80 @0.7 release:1"},
                  });
}

TEST_F(MouseScriptsTest, WhenBindingRunsAMouseCommand) {
  RunCases(*this, {{Script("when f1 mouse position 30 40\nwait 100\ngetmouse b x y\n") + kShow,
                    "0 30 40", "@0.5 f1"}});
}

TEST_F(MouseScriptsTest, WithoutADriverNothingHappens) {
  host_options_ = {"--nomouse"};
  RunCases(*this,
           {
               {"set b 7\nvideo m\nmouse on\nmouse position 3 4\nmouse sense 9 9\ngetmouse b x "
                "y\nifmouse 0 yes\nset o @mouse$\" \"$@b\ngoto e\nyes:\nset o yes\ne:",
                "0 7"},
               // fakemouse makes the commands run: the position set is read back
               {"set fakemouse on\nvideo m\nmouse on\nmouse position 3 4\ngetmouse b x y\nset o "
                "@mouse$\" \"$@b$\" \"$@x$\" \"$@y",
                "1 0 3 4"},
               // set fakemouse off leaves a mouse made available
               {"set fakemouse on\nset fakemouse off\nset o @mouse", "1"},
           });
  const ScriptRun with = Run("set o @mouse");
  EXPECT_EQ(with.out, "0");
  host_options_.clear();
  EXPECT_EQ(Run("set o @mouse").out, "-1");
}

}  // namespace
}  // namespace kesto::testing
