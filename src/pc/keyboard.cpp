// Keyboard controller: output buffer, status, controller and keyboard commands.
#include "pc/keyboard.h"

#include <algorithm>

#include "pc/bios/key_buffer.h"
#include "pc/bios/key_table.h"
#include "pc/debug_log.h"
#include "pc/pic.h"

namespace pc {
namespace {

// Bytes for the program wait in two queues, replies_ for command answers and keys_ for typed scan
// codes, and Deliver moves one at a time into the output_ latch that In hands out. Typing,
// replying, port reads and the machine's timed update all go through Deliver, so its conditions
// alone decide when a byte becomes visible. Out sends port 64h writes to ControllerCommand and
// port 60h writes to KeyboardCommand, unless expect_ marks the byte as the argument of an earlier
// command.
constexpr uint16_t kDataPort = 0x60;
constexpr uint16_t kStatusPort = 0x64;
constexpr int kIrq = 1;

// Status register bits
constexpr uint8_t kOutputFull = 0x01;
constexpr uint8_t kSystemFlag = 0x04;
constexpr uint8_t kLastWasCommand = 0x08;
constexpr uint8_t kNotInhibited = 0x10;

// Command byte bits
constexpr uint8_t kIrqEnable = 0x01;
constexpr uint8_t kKeyboardDisabled = 0x10;

constexpr uint8_t kAck = 0xFA;
constexpr uint8_t kResend = 0xFE;
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;

constexpr uint8_t kCtrlScan = 0x1D;
constexpr uint8_t kAltScan = 0x38;
constexpr uint8_t kShiftScan = 0x2A;

}  // namespace

Keyboard::Keyboard(Machine& machine) : machine_(machine) {
  machine.ports().Register(kDataPort, this);
  machine.ports().Register(kStatusPort, this);
  machine.AddTimedDevice(this);
}

void Keyboard::Send(uint8_t byte) {
  if (!scanning_) return;  // a disabled keyboard drops what is typed
  keys_.push_back(byte);
  Deliver(machine_.clock().now());
}

void Keyboard::Reply(uint8_t byte) {
  replies_.push_back(byte);
  Deliver(machine_.clock().now());
}

// An extended key is two separate bytes, each with its own gap: grey Left is pressed as E0 4B and
// released as E0 CB.
void Keyboard::PressKey(uint8_t scan, bool extended) {
  if (extended) Send(kExtendedPrefix);
  Send(scan & 0x7F);
}

void Keyboard::ReleaseKey(uint8_t scan, bool extended) {
  if (extended) Send(kExtendedPrefix);
  Send(scan | kBreakBit);
}

// Modifiers are released in the reverse order, so they enclose the key: Shift with scan 1Eh queues
// 2A 1E 9E AA.
void Keyboard::TypeKeyStroke(uint8_t scan, bool extended, KeyModifiers modifiers) {
  if (modifiers.ctrl) PressKey(kCtrlScan);
  if (modifiers.alt) PressKey(kAltScan);
  if (modifiers.shift) PressKey(kShiftScan);
  PressKey(scan, extended);
  ReleaseKey(scan, extended);
  if (modifiers.shift) ReleaseKey(kShiftScan);
  if (modifiers.alt) ReleaseKey(kAltScan);
  if (modifiers.ctrl) ReleaseKey(kCtrlScan);
}

bool Keyboard::TypeCharacter(char c) {
  std::optional<bios::CharacterKey> key = bios::KeyForCharacter(c);
  if (!key) return false;
  TypeKeyStroke(key->scan, false, KeyModifiers{.shift = key->shift});
  return true;
}

bool Keyboard::ControllerEmpty() const {
  return !output_full_ && keys_.empty();
}

bool Keyboard::BiosBufferEmpty() const {
  return bios::KeyBuffer(machine_.memory()).Empty();
}

void Keyboard::Deliver(uint64_t now) {
  if (output_full_ || now < next_load_ticks_) return;
  // Replies bypass the disabled bit, so a program that turned the keyboard off can still read
  // command answers while keys stay queued.
  if (!replies_.empty()) {
    output_ = replies_.front();
    replies_.pop_front();
  } else if (!keys_.empty() && !(command_byte_ & kKeyboardDisabled)) {
    output_ = keys_.front();
    keys_.pop_front();
  } else {
    return;
  }
  output_full_ = true;
  if (command_byte_ & kIrqEnable) machine_.pic().Raise(kIrq);
}

void Keyboard::Update(uint64_t now) {
  Deliver(now);
}

// Has to mirror the tests in Deliver. A full latch gives kNever because only a port 60h read frees
// it. Keys behind a disabled keyboard give kNever too, since they would otherwise make `now` the
// next event and leave the virtual clock nothing to skip to.
uint64_t Keyboard::NextEventTicks(uint64_t now) {
  if (output_full_) return kNever;
  bool waiting = !replies_.empty() || (!keys_.empty() && !(command_byte_ & kKeyboardDisabled));
  return waiting ? std::max(now, next_load_ticks_) : kNever;
}

uint8_t Keyboard::In(uint16_t port) {
  uint64_t now = machine_.clock().now();
  Deliver(now);
  if (port == kStatusPort) {
    uint8_t status = kSystemFlag | kNotInhibited;
    if (output_full_) status |= kOutputFull;
    if (last_write_command_) status |= kLastWasCommand;
    return status;
  }
  // Reading the data port empties the buffer; the last byte stays readable.
  if (output_full_) {
    output_full_ = false;
    machine_.pic().Lower(kIrq);
    // The gap counts from the read, not from the load: a byte read at tick 5000 keeps the next one
    // back until 6193.
    next_load_ticks_ = now + kByteGapTicks;
  }
  return output_;
}

void Keyboard::Out(uint16_t port, uint8_t value) {
  last_write_command_ = port == kStatusPort;
  if (port == kStatusPort) {
    ControllerCommand(value);
    return;
  }
  Expect expect = expect_;
  // Cleared before the dispatch so that an argument is consumed once and an expectation set by
  // KeyboardCommand survives: EDh sets kKeyboardArgument, and the next port 60h byte goes to
  // leds_.
  expect_ = Expect::kNone;
  switch (expect) {
    case Expect::kCommandByte:
      command_byte_ = value;
      Deliver(machine_.clock().now());
      return;
    case Expect::kOutputPort:
      output_port_ = value;
      return;
    case Expect::kKeyboardArgument:
      leds_ = value & 0x07;  // the argument of Set LEDs (or the typematic rate, ignored)
      Reply(kAck);
      return;
    case Expect::kNone:
      KeyboardCommand(value);
      return;
  }
}

void Keyboard::KeyboardCommand(uint8_t value) {
  switch (value) {
    case 0xED:  // set LEDs
    case 0xF3:  // set typematic rate
      Reply(kAck);
      expect_ = Expect::kKeyboardArgument;
      break;
    case 0xEE:  // echo
      Reply(0xEE);
      break;
    case 0xF2:  // identify: an enhanced keyboard, as translated to set 1
      Reply(kAck);
      Reply(0xAB);
      Reply(0x41);
      break;
    case 0xF4:
      scanning_ = true;
      Reply(kAck);
      break;
    case 0xF5:
      scanning_ = false;
      Reply(kAck);
      break;
    case 0xFF:  // reset: acknowledge, then the self-test passed
      // Only queued keys are dropped; a byte already in output_ stays and is read before the
      // acknowledgement.
      keys_.clear();
      scanning_ = true;
      Reply(kAck);
      Reply(0xAA);
      break;
    default:
      // Other values from F0h up are acknowledged and lower ones refused: F6h gets FAh, 05h gets
      // FEh.
      Reply(value >= 0xF0 ? kAck : kResend);
      break;
  }
}

void Keyboard::ControllerCommand(uint8_t value) {
  switch (value) {
    case 0x20:  // read the command byte
      Reply(command_byte_);
      break;
    case 0x60:
      expect_ = Expect::kCommandByte;
      break;
    case 0xAA:  // controller self-test
      Reply(0x55);
      break;
    case 0xAB:  // keyboard interface test
      Reply(0x00);
      break;
    case 0xAD:
      // Keys typed from here on still collect in keys_, and a byte already latched can still be
      // read.
      command_byte_ |= kKeyboardDisabled;
      break;
    case 0xAE:
      command_byte_ &= static_cast<uint8_t>(~kKeyboardDisabled);
      Deliver(machine_.clock().now());
      break;
    case 0xD0:
      Reply(output_port_);
      break;
    case 0xD1:
      expect_ = Expect::kOutputPort;
      break;
    case 0xDD:
      output_port_ &= static_cast<uint8_t>(~0x02);
      break;
    case 0xDF:
      output_port_ |= 0x02;
      break;
    default:  // pulses of the output lines (a reset among them) are not carried out
      DebugLog("keyboard", "controller command %02Xh ignored", value);
      break;
  }
}

}  // namespace pc
