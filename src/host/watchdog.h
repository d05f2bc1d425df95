// A thread that sees a stop is due while the machine is busy: a stop signal, or the host time
// the run may take. It interrupts the machine's CPU so the next poll point ends the run (and
// finishes the captures); a run that still has not ended a while later is ended outright.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pc {
class Machine;
}

namespace host {

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog() = default;
  ~Watchdog() { Stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Starts watching `machine`: stop signals always, and `limit` of host time from now when
  // given. `tool` names the process in the last-resort message.
  void Start(pc::Machine& machine, std::optional<Clock::duration> limit, std::string tool);
  // Ends the thread; the machine may be destroyed after this.
  void Stop();
  // Whether the host-time limit has passed.
  bool expired() const { return expired_.load(); }

 private:
  void Loop();

  pc::Machine* machine_ = nullptr;
  std::optional<Clock::time_point> deadline_;
  std::string tool_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> expired_{false};
};

}  // namespace host
