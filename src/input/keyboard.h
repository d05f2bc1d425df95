// Keys from the PC BIOS: each key becomes one 16-bit code (the character, or 256 + the scan
// code for keys without one), held in a one-key look-ahead after a poll and in a 32-key queue
// of keys read but not used yet. ReadKey watches for the exit sequence (Shift+Tab, then Alt+Q)
// that ends the program on the spot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace kesto {

class ProgramExit;

class Keyboard {
 public:
  static constexpr int kQueueSize = 32;

  Keyboard(pc::Machine& machine, ProgramExit& exit);

  // 1 when a BIOS key is waiting (it is then in the look-ahead); never waits.
  bool PollBiosKey();
  // Waits for a BIOS key, giving the time slice away meanwhile, and takes it.
  uint16_t WaitBiosKey();
  // Reads and drops every waiting BIOS key (and the look-ahead).
  void FlushBiosKeys();
  // A key in the queue, or a BIOS key waiting.
  bool KeyAvailable();
  // The next key: from the queue first, else from the BIOS (waiting for one).
  uint16_t ReadKey();
  // Puts a key back at the tail of the queue. Nothing checks for a full ring: the 32nd key
  // put back without a read makes the queue look empty.
  void PushKey(uint16_t key);
  // Empties the queue and the BIOS buffer.
  void FlushKeys();

  // Whether the BIOS type-ahead buffer holds a key (head and tail words differ); the timed
  // waits look only there.
  bool BiosBufferHasKey();
  // Gives the time slice away to a multitasking host, as a waiting program does.
  void ReleaseTimeSlice();
  // Waits, giving the time slice away, until KeyAvailable holds.
  void WaitUntilKeyAvailable();
  // The lines on show while a wait for a key runs (a report drawn on the screen), for a host
  // that ends the run because no key can come; empty when the screen speaks for itself.
  void SetShownLines(std::vector<std::string> lines) { shown_ = std::move(lines); }

 private:
  // Keys can only come from the host or from timed devices; with the virtual clock and none
  // left a wait for a key would never end.
  bool NothingCanType();
  void WaitIdle();
  void WatchExitSequence(uint16_t key);

  pc::Machine& machine_;
  ProgramExit& exit_;
  uint16_t look_ahead_ = 0;
  bool has_look_ahead_ = false;
  std::vector<std::string> shown_;
  std::array<uint16_t, kQueueSize> queue_{};
  int head_ = 0;
  int tail_ = 0;
  int exit_sequence_ = 0;  // keys of the exit sequence seen in a row
};

}  // namespace kesto
