// The interpreter's keyboard on the virtual PC: key codes of typed keys (F11 and F12 through
// the enhanced service), the look-ahead, the 32-key queue and the exit sequence.
#include <gtest/gtest.h>

#include "input_test_support.h"

namespace kesto::testing {
namespace {

using KeyboardTest = InputTest;

TEST_F(KeyboardTest, TypedKeysGiveTheirCodes) {
  const struct {
    uint8_t scan;
    bool extended;
    pc::KeyModifiers modifiers;
    uint16_t code;
  } cases[] = {
      {0x1E, false, {}, 97},                // a
      {0x1E, false, {.shift = true}, 65},   // A
      {0x1E, false, {.ctrl = true}, 1},     // Ctrl+A
      {0x10, false, {.alt = true}, 272},    // Alt+Q
      {0x0F, false, {.shift = true}, 271},  // Shift+Tab
      {0x3B, false, {}, 315},               // F1
      {0x3B, false, {.shift = true}, 340},  // Shift+F1
      {0x57, false, {}, 389},               // F11
      {0x58, false, {.ctrl = true}, 394},   // Ctrl+F12
      {0x57, false, {.alt = true}, 395},    // Alt+F11
      {0x4B, true, {}, 331},                // grey Left
      {0x49, true, {.ctrl = true}, 388},    // grey Ctrl+PgUp
      {0x01, false, {}, 27},                // Esc
      {0x1C, false, {}, 13},                // Enter
  };
  for (const auto& c : cases) {
    machine.keyboard().TypeKeyStroke(c.scan, c.extended, c.modifiers);
    EXPECT_EQ(keyboard.ReadKey(), c.code) << int{c.scan};
    EXPECT_FALSE(keyboard.KeyAvailable());
  }
}

TEST_F(KeyboardTest, WithoutTheEnhancedServiceF11IsNotSeen) {
  pc::Memory& memory = machine.memory();
  const uint32_t flags = pc::bios::bda::At(pc::bios::bda::kKeyFlags3);
  memory.Write8(flags, memory.Read8(flags) & ~pc::bios::bda::kEnhancedKeyboard);
  PutBiosKey(0x8500);  // F11
  PutBiosKey(0x1E61);  // a
  EXPECT_EQ(keyboard.ReadKey(), 97);
}

TEST_F(KeyboardTest, PollTakesTheKeyIntoTheLookAhead) {
  EXPECT_FALSE(keyboard.PollBiosKey());
  PutBiosKey(0x3B00);  // F1
  PutBiosKey(0x1E61);
  EXPECT_TRUE(keyboard.PollBiosKey());
  EXPECT_TRUE(keyboard.PollBiosKey());       // the same key, still in the look-ahead
  EXPECT_TRUE(keyboard.BiosBufferHasKey());  // a is still in the BIOS buffer
  EXPECT_EQ(keyboard.ReadKey(), 315);
  EXPECT_EQ(keyboard.ReadKey(), 97);
  EXPECT_FALSE(keyboard.BiosBufferHasKey());
}

TEST_F(KeyboardTest, QueuedKeysComeFirstInOrder) {
  PutBiosKey(0x1E61);
  keyboard.PushKey(5);
  keyboard.PushKey(300);
  EXPECT_EQ(keyboard.ReadKey(), 5);
  EXPECT_EQ(keyboard.ReadKey(), 300);
  EXPECT_EQ(keyboard.ReadKey(), 97);
  // 32 keys put back without a read wrap the ring round: it looks empty
  for (uint16_t k = 1; k <= 32; ++k) keyboard.PushKey(k);
  EXPECT_FALSE(keyboard.KeyAvailable());
  keyboard.PushKey(7);
  EXPECT_EQ(keyboard.ReadKey(), 7);
}

TEST_F(KeyboardTest, FlushKeysEmptiesQueueLookAheadAndBuffer) {
  keyboard.PushKey(5);
  PutBiosKey(0x1E61);
  PutBiosKey(0x1F73);
  EXPECT_TRUE(keyboard.PollBiosKey());
  keyboard.FlushKeys();
  EXPECT_FALSE(keyboard.KeyAvailable());
  EXPECT_TRUE(BiosBufferEmpty());
}

TEST_F(KeyboardTest, ShiftTabThenAltQEndsTheProgram) {
  PutBiosKey(0x0F00);  // Shift+Tab
  PutBiosKey(0x1000);  // Alt+Q
  EXPECT_EQ(keyboard.ReadKey(), 271);
  try {
    keyboard.ReadKey();
    FAIL() << "the exit sequence did not end the program";
  } catch (const ExitCalled& exit) {
    EXPECT_EQ(exit.code, -1);  // with the memory report
  }
  EXPECT_EQ(restores, 1);
}

TEST_F(KeyboardTest, ExitSequenceMustBeUnbroken) {
  // another key between, Alt+Q first, Shift+Tab twice, or keys put back: no exit
  const uint16_t words[] = {0x0F00, 0x1E61, 0x1000, 0x1000, 0x0F00, 0x0F00, 0x1000};
  for (uint16_t word : words) PutBiosKey(word);
  for (int i = 0; i < 7; ++i) keyboard.ReadKey();
  keyboard.PushKey(271);
  keyboard.PushKey(272);
  EXPECT_EQ(keyboard.ReadKey(), 271);
  EXPECT_EQ(keyboard.ReadKey(), 272);
  EXPECT_EQ(restores, 0);
}

TEST_F(KeyboardTest, WaitingWithNothingLeftToTypeStopsTheMachine) {
  EXPECT_THROW(keyboard.ReadKey(), pc::MachineStop);
}

}  // namespace
}  // namespace kesto::testing
