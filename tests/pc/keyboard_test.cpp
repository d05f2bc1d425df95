// Keys from the host through the keyboard controller, the BIOS keyboard interrupt and the
// int 16h read functions: the key words of a US keyboard in the standard and enhanced forms,
// lock keys, Alt with keypad digits, and a key wait in virtual time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/bios/bios_data_area.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pic.h"

namespace pc {
namespace {

// Lets the machine take every byte typed so far into the BIOS buffer.
void Drain(Machine& m) {
  for (int i = 0; i < 1000 && !m.keyboard().ControllerEmpty(); ++i) m.Idle();
  ASSERT_TRUE(m.keyboard().ControllerEmpty());
}

// int 16h with AH = function; nullopt when a peek finds no key (ZF set).
std::optional<uint16_t> Int16(Machine& m, uint8_t function) {
  Regs r;
  r.set_ah(function);
  EXPECT_TRUE(m.Int(0x16, r).ok());
  if ((function == 0x01 || function == 0x11) && r.zero()) return std::nullopt;
  return r.ax();
}

struct KeyCase {
  const char* name;
  uint8_t scan;
  bool extended;
  KeyModifiers modifiers;
  uint16_t enhanced;                 // what functions 10h/11h report
  std::optional<uint16_t> standard;  // what 00h/01h report; nullopt: they skip the key
};

class KeyWords : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyWords, EnhancedAndStandardForms) {
  const KeyCase& c = GetParam();
  {
    Machine m;
    m.keyboard().TypeKeyStroke(c.scan, c.extended, c.modifiers);
    Drain(m);
    EXPECT_EQ(Int16(m, 0x11), c.enhanced);  // peeking leaves it
    EXPECT_EQ(Int16(m, 0x10), c.enhanced);
    EXPECT_EQ(Int16(m, 0x11), std::nullopt);
  }
  Machine m;
  m.keyboard().TypeKeyStroke(c.scan, c.extended, c.modifiers);
  Drain(m);
  EXPECT_EQ(Int16(m, 0x01), c.standard);
  if (c.standard) {
    EXPECT_EQ(Int16(m, 0x00), c.standard);
  }
  EXPECT_TRUE(m.keyboard().BiosBufferEmpty());  // read, or skipped by the peek
}

constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};

INSTANTIATE_TEST_SUITE_P(
    UsKeyboard, KeyWords,
    testing::Values(KeyCase{"letter", 0x1E, false, {}, 0x1E61, 0x1E61},
                    KeyCase{"shifted_letter", 0x1E, false, kShift, 0x1E41, 0x1E41},
                    KeyCase{"ctrl_letter", 0x1E, false, kCtrl, 0x1E01, 0x1E01},
                    KeyCase{"alt_letter", 0x2D, false, kAlt, 0x2D00, 0x2D00},
                    KeyCase{"shifted_digit", 0x03, false, kShift, 0x0340, 0x0340},
                    KeyCase{"enter", 0x1C, false, {}, 0x1C0D, 0x1C0D},
                    KeyCase{"ctrl_enter", 0x1C, false, kCtrl, 0x1C0A, 0x1C0A},
                    KeyCase{"escape", 0x01, false, {}, 0x011B, 0x011B},
                    KeyCase{"alt_escape", 0x01, false, kAlt, 0x0100, std::nullopt},
                    KeyCase{"shift_tab", 0x0F, false, kShift, 0x0F00, 0x0F00},
                    KeyCase{"ctrl_tab", 0x0F, false, kCtrl, 0x9400, std::nullopt},
                    KeyCase{"ctrl_backspace", 0x0E, false, kCtrl, 0x0E7F, 0x0E7F},
                    KeyCase{"alt_bracket", 0x1A, false, kAlt, 0x1A00, std::nullopt},
                    KeyCase{"f1", 0x3B, false, {}, 0x3B00, 0x3B00},
                    KeyCase{"shift_f1", 0x3B, false, kShift, 0x5400, 0x5400},
                    KeyCase{"alt_f10", 0x44, false, kAlt, 0x7100, 0x7100},
                    KeyCase{"f11", 0x57, false, {}, 0x8500, std::nullopt},
                    KeyCase{"shift_f12", 0x58, false, kShift, 0x8800, std::nullopt},
                    KeyCase{"alt_f12", 0x58, false, kAlt, 0x8C00, std::nullopt},
                    KeyCase{"keypad_left", 0x4B, false, {}, 0x4B00, 0x4B00},
                    KeyCase{"shift_keypad_left", 0x4B, false, kShift, 0x4B34, 0x4B34},
                    KeyCase{"ctrl_keypad_up", 0x48, false, kCtrl, 0x8D00, std::nullopt},
                    KeyCase{"grey_left", 0x4B, true, {}, 0x4BE0, 0x4B00},
                    KeyCase{"ctrl_grey_left", 0x4B, true, kCtrl, 0x73E0, 0x7300},
                    KeyCase{"ctrl_grey_pgup", 0x49, true, kCtrl, 0x84E0, 0x8400},
                    KeyCase{"ctrl_grey_up", 0x48, true, kCtrl, 0x8DE0, std::nullopt},
                    KeyCase{"alt_grey_down", 0x50, true, kAlt, 0xA000, std::nullopt},
                    KeyCase{"grey_delete", 0x53, true, {}, 0x53E0, 0x5300},
                    KeyCase{"keypad_enter", 0x1C, true, {}, 0xE00D, 0x1C0D},
                    KeyCase{"keypad_slash", 0x35, true, {}, 0xE02F, 0x352F},
                    KeyCase{"space_with_alt", 0x39, false, kAlt, 0x3920, 0x3920}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(Keyboard, SkippedKeysLetTheNextOneThrough) {
  Machine m;
  m.keyboard().TypeKeyStroke(0x57);  // F11: the standard read skips it
  m.keyboard().TypeKeyStroke(0x3B);  // F1
  Drain(m);
  EXPECT_EQ(Int16(m, 0x00), 0x3B00);
}

TEST(Keyboard, LockKeysAndShiftFlags) {
  Machine m;
  Keyboard& kb = m.keyboard();
  kb.TypeKeyStroke(0x3A);  // Caps Lock on
  kb.TypeKeyStroke(0x1E);
  kb.TypeKeyStroke(0x1E, false, kShift);
  kb.TypeKeyStroke(0x02);  // digits do not follow Caps Lock
  kb.TypeKeyStroke(0x45);  // Num Lock on: the keypad types digits
  kb.TypeKeyStroke(0x4B);
  kb.TypeKeyStroke(0x4B, false, kShift);
  kb.TypeKeyStroke(0x4B, true);  // the grey arrow ignores Num Lock
  Drain(m);
  for (uint16_t expected : {0x1E41, 0x1E61, 0x0231, 0x4B34, 0x4B00, 0x4BE0})
    EXPECT_EQ(Int16(m, 0x10), expected);
  EXPECT_EQ(Int16(m, 0x02).value() & 0xFF, bios::bda::kCapsLock | bios::bda::kNumLock);

  kb.PressKey(0x2A);        // left Shift held
  kb.PressKey(0x38, true);  // right Alt held
  Drain(m);
  EXPECT_EQ(Int16(m, 0x02).value() & 0x0F, bios::bda::kLeftShift | bios::bda::kAltDown);
  uint16_t extended_flags = Int16(m, 0x12).value();
  EXPECT_EQ(extended_flags >> 8 & 0x0F, 0x08);  // right Alt, no left one
  kb.ReleaseKey(0x38, true);
  kb.ReleaseKey(0x2A);
  Drain(m);
  EXPECT_EQ(Int16(m, 0x02).value() & 0x0F, 0);
}

TEST(Keyboard, AltWithKeypadDigitsTypesACharacter) {
  Machine m;
  Keyboard& kb = m.keyboard();
  kb.PressKey(0x38);
  kb.TypeKeyStroke(0x4F);  // 1
  kb.TypeKeyStroke(0x50);  // 2
  kb.TypeKeyStroke(0x52);  // 0
  kb.ReleaseKey(0x38);
  Drain(m);
  EXPECT_EQ(Int16(m, 0x00), 120);  // 'x', no scan code
}

TEST(Keyboard, ControllerRaisesIrq1AndHandsOutBytes) {
  Machine m;
  m.SetInterruptFlag(false);  // keep the BIOS from taking the bytes
  m.keyboard().TypeKeyStroke(0x4B, true);
  EXPECT_TRUE(m.pic().HasDeliverable());
  EXPECT_EQ(m.ports().In8(0x64) & 0x01, 0x01);
  EXPECT_EQ(m.ports().In8(0x60), 0xE0);
  EXPECT_EQ(m.ports().In8(0x64) & 0x01, 0x00);  // the next byte follows a millisecond later
  EXPECT_FALSE(m.pic().HasDeliverable());
  std::vector<uint8_t> rest;
  for (int guard = 0; guard < 1000 && !m.keyboard().ControllerEmpty(); ++guard) {
    m.Idle();
    if (m.ports().In8(0x64) & 0x01) rest.push_back(m.ports().In8(0x60));
  }
  EXPECT_EQ(rest, (std::vector<uint8_t>{0x4B, 0xE0, 0xCB}));
  // Set LEDs is acknowledged byte by byte.
  m.ports().Out8(0x60, 0xED);
  m.Idle();
  EXPECT_EQ(m.ports().In8(0x60), 0xFA);
  m.ports().Out8(0x60, 0x04);
  m.Idle();
  EXPECT_EQ(m.ports().In8(0x60), 0xFA);
  EXPECT_EQ(m.keyboard().leds(), 0x04);
}

TEST(Keyboard, TypeCharacterUsesTheUsLayout) {
  Machine m;
  for (char c : std::string("Hi, 7?\r")) ASSERT_TRUE(m.keyboard().TypeCharacter(c));
  Drain(m);
  for (uint16_t expected : {0x2348, 0x1769, 0x332C, 0x3920, 0x0837, 0x353F, 0x1C0D})
    EXPECT_EQ(Int16(m, 0x00), expected);
  EXPECT_FALSE(m.keyboard().TypeCharacter('\x80'));
}

// A host that types one key at a given clock time.
class ScheduledKey : public HostHooks {
 public:
  explicit ScheduledKey(uint64_t at) : at_(at) {}
  void OnPoll(Machine& m) override {
    ++polls;
    if (!typed && m.clock().now() >= at_) {
      m.keyboard().TypeKeyStroke(0x10);  // q
      typed = true;
    }
  }
  uint64_t NextEventTicks() override { return typed ? kNever : at_; }
  int polls = 0;
  bool typed = false;

 private:
  uint64_t at_;
};

TEST(Keyboard, WaitingForAKeySkipsVirtualTimeToIt) {
  Machine m;
  uint64_t at = m.clock().now() + Clock::FromSeconds(30);
  ScheduledKey host(at);
  m.SetHostHooks(&host);
  EXPECT_EQ(Int16(m, 0x00), 0x1071);
  EXPECT_GE(m.clock().now(), at);
  EXPECT_LT(m.clock().now(), at + Clock::FromMilliseconds(5));
  // Thirty seconds pass in steps from one device event to the next (timer ticks, display
  // retraces), not of polls: polling alone would take millions.
  EXPECT_LT(host.polls, 30 * 200);
  m.SetHostHooks(nullptr);
}

// Emulated code waits for the key in int 16h; the key arrives through a hook of int 09h that
// counts each scan code byte and chains on to the BIOS.
TEST(Keyboard, EmulatedWaitAndHookedKeyboardInterrupt) {
  Machine m;
  constexpr uint16_t kSeg = 0x2000;
  std::vector<uint8_t> main_code = {0xB4, 0x00, 0xCD, 0x16, 0xCB};  // mov ah,0; int 16h; retf
  std::vector<uint8_t> hook = {
      0x2E, 0xFF, 0x06, 0x00, 0x02,  // inc word [cs:0200h]
      0x2E, 0xFF, 0x2E, 0x04, 0x02,  // jmp far [cs:0204h]: the BIOS handler
  };
  m.memory().WriteBlock(FarPtr{kSeg, 0}.Linear(), main_code);
  m.memory().WriteBlock(FarPtr{kSeg, 0x100}.Linear(), hook);
  m.memory().Write16(FarPtr{kSeg, 0x200}, 0);
  m.memory().WriteFarPtr(FarPtr{kSeg, 0x204}.Linear(), m.GetVector(0x09));
  m.SetVector(0x09, FarPtr{kSeg, 0x100});
  ScheduledKey host(m.clock().now() + Clock::FromSeconds(2));
  m.SetHostHooks(&host);
  Regs r;
  RunResult result = m.CallFar(FarPtr{kSeg, 0}, {}, r);
  m.SetHostHooks(nullptr);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(r.ax(), 0x1071);
  Drain(m);
  EXPECT_EQ(m.memory().Read16(FarPtr{kSeg, 0x200}), 2);  // make and break code
}

}  // namespace
}  // namespace pc
