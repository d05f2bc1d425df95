// Key names of scripted input to keystrokes (scan code and modifiers), and the make/break
// sequences typed for them.
#include "host/key_stroke.h"

#include <gtest/gtest.h>

#include "host/input_script.h"
#include "pc/clock.h"

namespace host {
namespace {

// One key name and the scan code and modifiers it must give.
struct StrokeCase {
  const char* name;
  uint8_t scan;
  bool shift, ctrl, alt;
};

TEST(KeyStroke, NamesTypeTheirKeys) {
  // Names and modifier prefixes ignore case, but a single capital letter means shift: "A" is 0x1E
  // with shift, while "ALT-Q" has alt alone. Shifted signs share the scan code of their key, so
  // "!" is the 1 key, 0x02, with shift.
  const StrokeCase cases[] = {
      {"esc", 0x01, false, false, false},
      {"f1", 0x3B, false, false, false},
      {"F10", 0x44, false, false, false},
      {"f11", 0x57, false, false, false},
      {"shift-f12", 0x58, true, false, false},
      {"Ctrl-F1", 0x3B, false, true, false},
      {"alt-x", 0x2D, false, false, true},
      {"ALT-Q", 0x10, false, false, true},
      {"shift-tab", 0x0F, true, false, false},
      {"a", 0x1E, false, false, false},
      {"A", 0x1E, true, false, false},
      {"shift-x", 0x2D, true, false, false},
      {"ctrl-x", 0x2D, false, true, false},
      {"space", 0x39, false, false, false},
      {"return", 0x1C, false, false, false},
      {"enter", 0x1C, false, false, false},
      {"ctrl-return", 0x1C, false, true, false},
      {"left", 0x4B, false, false, false},
      {"shift-left", 0x4B, true, false, false},
      {"ctrl-pgup", 0x49, false, true, false},
      {"backsp", 0x0E, false, false, false},
      {"del", 0x53, false, false, false},
      {"1", 0x02, false, false, false},
      {"!", 0x02, true, false, false},
      {"?", 0x35, true, false, false},
      {"\\", 0x2B, false, false, false},
      // One modifier decides: ctrl over alt, shift over ctrl.
      {"ctrl-alt-f1", 0x3B, false, true, false},
      {"shift-ctrl-x", 0x2D, true, false, false},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<KeyStroke> key = ParseKeyStroke(c.name);
    // Must be fatal, because the next line dereferences the optional.
    ASSERT_TRUE(key.has_value());
    // Compares the whole stroke. The second member has no column in the table and is expected to
    // be false for every name in it.
    EXPECT_EQ(*key, (KeyStroke{c.scan, false, c.shift, c.ctrl, c.alt}));
  }
}

TEST(KeyStroke, CombinationsWithoutCodeAreRefused) {
  // Some of these name a real key with a modifier it can't take, such as "alt-up"; "alt-" has no
  // key at all. The last two are single bytes outside printable ASCII, and "\xe9" is negative
  // where char is signed.
  for (const char* name : {"alt-up", "shift-5", "ctrl-1", "alt-esc", "ctrl-tab", "f13", "xy", "",
                           "alt-", "ctrl-up", "\x01", "\xe9"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ParseKeyStroke(name).has_value());
  }
}

TEST(KeyStroke, ModifiersWrapTheKey) {
  std::vector<ScanEvent> events = ScanEventsFor(*ParseKeyStroke("alt-x"));
  // The modifier goes down first and comes up last, so it is held for the whole keystroke: alt
  // 0x38, x 0x2D, then both released in reverse order. The third member marks a release.
  std::vector<ScanEvent> expected = {
      {0x38, false, false}, {0x2D, false, false}, {0x2D, false, true}, {0x38, false, true}};
  EXPECT_EQ(events, expected);
  // A key without modifiers is just its press and its release.
  EXPECT_EQ(ScanEventsFor(*ParseKeyStroke("f1")).size(), 2u);
}

TEST(InputScript, TimesKeysAndMouseTokens) {
  uint64_t time = 0;
  std::vector<InputEvent> events;
  std::string error;
  // Spaces, commas and line ends separate tokens, yet the comma in "move:10,20" belongs to the
  // token. The "@" tokens set the time and give no event, so eight tokens make six events.
  ASSERT_TRUE(
      ParseInputScript("a, @1.5 esc move:10,20 press:1 ,release:1\n@2 f1", time, events, error))
      << error;
  ASSERT_EQ(events.size(), 6u);
  // Before the first "@" an event gets the time passed in, here 0.
  EXPECT_EQ(events[0].at_ticks, 0u);
  EXPECT_EQ(events[0].key.scan, 0x1E);
  EXPECT_EQ(events[1].at_ticks, pc::Clock::FromSeconds(1.5));
  EXPECT_EQ(events[1].key.scan, 0x01);
  EXPECT_EQ(events[2].kind, InputEvent::Kind::kMouseMove);
  EXPECT_EQ(events[2].x, 10);
  EXPECT_EQ(events[2].y, 20);
  EXPECT_EQ(events[3].kind, InputEvent::Kind::kMousePress);
  EXPECT_EQ(events[4].kind, InputEvent::Kind::kMouseRelease);
  EXPECT_EQ(events[4].button, 1);
  EXPECT_EQ(events[5].at_ticks, pc::Clock::FromSeconds(2));
  // The time is handed back as the last "@" left it.
  EXPECT_EQ(time, pc::Clock::FromSeconds(2));
}

TEST(InputScript, BadTokensAreNamed) {
  for (const char* text : {"@x", "@-1", "move:1", "move:a,b", "press:4", "release:", "nokey"}) {
    SCOPED_TRACE(text);
    uint64_t time = 0;
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(ParseInputScript(text, time, events, error));
    // The message must quote the whole token, including the comma in "move:a,b".
    EXPECT_NE(error.find(std::string("'") + text + "'"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace host
