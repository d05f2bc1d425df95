// The 8254 programmable interval timer (ports 40h-43h) and system control port B (61h) with
// the speaker. The counters run at the clock's 1,193,182 Hz and are computed from
// machine.clock().now(), so nothing happens per tick: channel 0 raises IRQ 0 at each rising
// edge of its output, channel 2 drives the speaker through the gate and data bits of port 61h.
//
// At start the counters are as the BIOS leaves them: channel 0 in mode 3 with count 65536
// (18.2 Hz), channel 1 in mode 2 with count 18 (memory refresh), channel 2 in mode 3 with
// count 1331 (the beep tone), its gate and the speaker off.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"
#include "pc/pit_channel.h"
#include "pc/port_bus.h"
#include "pc/speaker.h"

namespace pc {

class Pit : public PortDevice, public TimedDevice {
 public:
  explicit Pit(Machine& machine);

  // The speaker record for the host (see speaker.h).
  Speaker& speaker() { return speaker_; }

  // Live state, for tests and diagnostics: what a latched read would show now.
  uint16_t CountNow(int channel);
  bool OutputNow(int channel);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Update(uint64_t now) override;
  uint64_t NextEventTicks(uint64_t now) override;

 private:
  // Brings all counters to `now`, stopping at each point where one changes on its own so that
  // IRQ 0 and the speaker record see it at its exact time.
  void Advance(uint64_t now);
  void WriteControl(uint8_t value, uint64_t now);
  void RecordSpeaker(uint64_t at);
  // A live read of channel 2's low byte: the value, with the clock moved on to the next
  // change of bit 3 when the program polls it in a tight loop (see pit.cpp).
  uint8_t ReadChannel2Polled(uint64_t now);

  Machine& machine_;
  std::array<PitChannel, 3> channels_;
  Speaker speaker_;
  // Port 61h bits 0-3 as written: 0 gate of channel 2, 1 speaker data, 2-3 parity checks.
  uint8_t port_b_ = 0;
  // Polling of channel 2's count (the speaker loop's time base).
  uint64_t last_poll_ticks_ = 0;
  uint8_t last_poll_value_ = 0;
  int tight_polls_ = 0;
  bool may_skip_ = true;
  // The machine's next event as a polling loop last asked for it (see ReadChannel2Polled).
  uint64_t next_event_ = 0;
  bool next_event_known_ = false;
};

}  // namespace pc
