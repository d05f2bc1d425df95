// Polling and reading the BIOS keyboard (int 16h), the key queue and the exit sequence.
#include "input/keyboard.h"

#include "memory/program_exit.h"
#include "pc/bios/bios_data_area.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace kesto {
namespace {

namespace bda = pc::bios::bda;

constexpr uint8_t kKeyboardInt = 0x16;
constexpr uint8_t kMultiplexInt = 0x2F;
constexpr uint8_t kReadKey = 0x00;
constexpr uint8_t kKeyWaiting = 0x01;
constexpr uint8_t kReadEnhancedKey = 0x10;
constexpr uint8_t kEnhancedKeyWaiting = 0x11;
constexpr uint16_t kReleaseTimeSlice = 0x1680;
// Scan codes only the enhanced service reports: F11, F12 and their Shift, Ctrl and Alt forms.
constexpr uint8_t kFirstEnhancedScan = 0x85;
constexpr uint8_t kLastEnhancedScan = 0x8C;
constexpr uint16_t kShiftTab = 271;  // the exit sequence is 271 then 272 (Alt+Q)
constexpr int kExitSequenceLength = 2;

// The key code of a BIOS key word: the character, or 256 + the scan code without one.
uint16_t KeyCode(uint16_t word) {
  const uint8_t character = static_cast<uint8_t>(word);
  if (character != 0) return character;
  return static_cast<uint16_t>(256 + (word >> 8));
}

}  // namespace

Keyboard::Keyboard(pc::Machine& machine, ProgramExit& exit) : machine_(machine), exit_(exit) {}

bool Keyboard::BiosBufferHasKey() {
  // Reading the keyboard is a poll point: typed keys and timer ticks arrive here.
  machine_.Poll();
  const pc::Memory& memory = machine_.memory();
  return memory.Read16(bda::At(bda::kKeyBufferHead)) != memory.Read16(bda::At(bda::kKeyBufferTail));
}

bool Keyboard::PollBiosKey() {
  // 1-2
  if (has_look_ahead_) return true;
  if (!BiosBufferHasKey()) return false;
  // 3: F11, F12 and their forms only through the enhanced service (when the BIOS has it)
  pc::Regs regs;
  const bool enhanced =
      (machine_.memory().Read8(bda::At(bda::kKeyFlags3)) & bda::kEnhancedKeyboard) != 0;
  bool have = false;
  if (enhanced) {
    regs.set_ah(kEnhancedKeyWaiting);
    machine_.Int(kKeyboardInt, regs);
    const uint8_t scan = regs.ah();
    if (!regs.zero() && scan >= kFirstEnhancedScan && scan <= kLastEnhancedScan) {
      regs = pc::Regs{};
      regs.set_ah(kReadEnhancedKey);
      machine_.Int(kKeyboardInt, regs);
      have = true;
    }
  }
  if (!have) {
    regs = pc::Regs{};
    regs.set_ah(kKeyWaiting);
    machine_.Int(kKeyboardInt, regs);
    if (regs.zero()) return false;
    regs = pc::Regs{};
    regs.set_ah(kReadKey);
    machine_.Int(kKeyboardInt, regs);
  }
  // 4
  look_ahead_ = KeyCode(regs.ax());
  has_look_ahead_ = true;
  return true;
}

uint16_t Keyboard::WaitBiosKey() {
  while (!PollBiosKey()) WaitIdle();
  has_look_ahead_ = false;
  return look_ahead_;
}

void Keyboard::WaitUntilKeyAvailable() {
  while (!KeyAvailable()) WaitIdle();
}

void Keyboard::WaitIdle() {
  if (NothingCanType()) {
    throw pc::MachineStop{1, "kestort: waiting for a key, and no more keys can come", true, shown_};
  }
  ReleaseTimeSlice();
}

void Keyboard::ReleaseTimeSlice() {
  pc::Regs regs;
  regs.set_ax(kReleaseTimeSlice);
  machine_.Int(kMultiplexInt, regs);
}

bool Keyboard::NothingCanType() {
  if (machine_.clock().mode() != pc::ClockMode::kVirtual) return false;
  pc::HostHooks* hooks = machine_.host_hooks();
  if (hooks != nullptr && hooks->NextEventTicks() != pc::kNever) return false;
  return machine_.keyboard().NextEventTicks(machine_.clock().now()) == pc::kNever &&
         machine_.keyboard().ControllerEmpty();
}

void Keyboard::FlushBiosKeys() {
  while (PollBiosKey()) has_look_ahead_ = false;
}

bool Keyboard::KeyAvailable() {
  return head_ != tail_ || PollBiosKey();
}

uint16_t Keyboard::ReadKey() {
  if (head_ != tail_) {
    const uint16_t key = queue_[head_];
    head_ = (head_ + 1) % kQueueSize;
    return key;
  }
  const uint16_t key = WaitBiosKey();
  WatchExitSequence(key);
  return key;
}

void Keyboard::WatchExitSequence(uint16_t key) {
  exit_sequence_ = key == kShiftTab + exit_sequence_ ? exit_sequence_ + 1 : 0;
  if (exit_sequence_ < kExitSequenceLength) return;
  // Shift+Tab, Alt+Q: out at once, with the memory report
  exit_.RestoreTextScreen();
  exit_.ExitProgram(-1);
}

void Keyboard::PushKey(uint16_t key) {
  queue_[tail_] = key;
  tail_ = (tail_ + 1) % kQueueSize;
}

void Keyboard::FlushKeys() {
  head_ = tail_ = 0;
  FlushBiosKeys();
}

}  // namespace kesto
