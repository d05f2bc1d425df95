// The watchdog thread: polls the stop-signal flag and the host-time deadline, and keeps
// interrupting the CPU until the run ends.
#include "host/watchdog.h"

#include <cstdio>
#include <cstdlib>

#include "host/stop_signals.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr auto kCheckInterval = std::chrono::milliseconds(20);
// How long a run may go on after it was asked to stop before the process ends without it:
// only a native service stuck outside every poll point would take that long.
constexpr auto kGrace = std::chrono::seconds(10);

}  // namespace

void Watchdog::Start(pc::Machine& machine, std::optional<Clock::duration> limit, std::string tool) {
  Stop();
  machine_ = &machine;
  deadline_.reset();
  if (limit) deadline_ = Clock::now() + *limit;
  tool_ = std::move(tool);
  expired_ = false;
  stopping_ = false;
  thread_ = std::thread([this] { Loop(); });
}

void Watchdog::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  machine_ = nullptr;
}

void Watchdog::Loop() {
  std::optional<Clock::time_point> asked;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kCheckInterval, [this] { return stopping_; })) {
    Clock::time_point now = Clock::now();
    int signal = PendingStopSignal();
    if (deadline_ && now >= *deadline_) expired_ = true;
    if (!signal && !expired_) continue;
    if (!asked) asked = now;
    machine_->InterruptFromHost();
    if (now - *asked >= kGrace) {
      std::fprintf(stderr, "%s: the run did not stop within %d s of the %s; ended\n", tool_.c_str(),
                   static_cast<int>(kGrace.count()),
                   signal ? "stop signal" : "time limit (--max-time)");
      std::_Exit(signal ? 128 + signal : 124);
    }
  }
}

}  // namespace host
