// The keyboard controller (ports 60h and 64h) and the keyboard behind it. The host types keys
// as scan code set 1 make and break codes; the controller hands them to the program one byte
// at a time through port 60h, raising IRQ 1 while a byte waits, with about a millisecond of
// clock time between bytes as a real keyboard line takes. The BIOS keyboard interrupt (int 09h)
// turns them into key words in the BIOS buffer.
//
// Host use:
//   keyboard.TypeKeyStroke(0x1E, false, {.shift = true});   // "A"
//   keyboard.TypeKeyStroke(0x4B, true);                     // grey Left: key word 4BE0h
//   keyboard.TypeCharacter('x');                            // by character, US layout
// A scripted key is delivered when ReadyForKey() holds, so that keys reach a program in order
// as it reads them. Extended keys (the grey cursor block, keypad Enter and slash, right Ctrl
// and Alt) are sent with their E0 prefix; the numeric keypad without it. Num Lock is off at
// start, so keypad keys give cursor codes, and with Shift the digits.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/machine.h"
#include "pc/port_bus.h"

namespace pc {

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

class Keyboard : public PortDevice, public TimedDevice {
 public:
  static constexpr uint64_t kByteGapTicks = 1193;  // one byte per millisecond of clock time

  explicit Keyboard(Machine& machine);

  // --- host side -------------------------------------------------------------------------
  void PressKey(uint8_t scan, bool extended = false);
  void ReleaseKey(uint8_t scan, bool extended = false);
  // Presses the modifiers (Ctrl, Alt, Shift), presses and releases the key, releases the
  // modifiers.
  void TypeKeyStroke(uint8_t scan, bool extended = false, KeyModifiers modifiers = {});
  // Types a character of the US layout (with Shift where it needs it); false if no key types
  // it.
  bool TypeCharacter(char c);
  // Every byte typed has been read from port 60h.
  bool ControllerEmpty() const;
  // The BIOS buffer holds no key.
  bool BiosBufferEmpty() const;
  // Both: the program has taken everything typed so far.
  bool ReadyForKey() const { return ControllerEmpty() && BiosBufferEmpty(); }

  // The A20 line as the controller's output port sets it (bit 1).
  bool a20_enabled() const { return (output_port_ & 0x02) != 0; }
  uint8_t leds() const { return leds_; }

  // --- controller --------------------------------------------------------------------------
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Update(uint64_t now) override;
  uint64_t NextEventTicks(uint64_t now) override;

 private:
  enum class Expect { kNone, kCommandByte, kOutputPort, kKeyboardArgument };
  void Send(uint8_t byte);     // from the keyboard, behind what waits
  void Reply(uint8_t byte);    // from the controller or an acknowledgement, first
  void Deliver(uint64_t now);  // loads the output buffer when a byte is due
  void KeyboardCommand(uint8_t value);
  void ControllerCommand(uint8_t value);

  Machine& machine_;
  std::deque<uint8_t> replies_;
  std::deque<uint8_t> keys_;
  bool output_full_ = false;
  uint8_t output_ = 0;
  uint64_t next_load_ticks_ = 0;
  Expect expect_ = Expect::kNone;
  uint8_t command_byte_ = 0x45;  // IRQ 1 on, system flag, translation to set 1
  uint8_t output_port_ = 0x01;   // reset line high, A20 off
  uint8_t leds_ = 0;
  bool last_write_command_ = false;
  bool scanning_ = true;  // the keyboard sends keys (F4h on, F5h off)
};

}  // namespace pc
