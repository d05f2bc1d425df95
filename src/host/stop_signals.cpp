// The stop-signal flag: the one process-wide variable the host keeps, as a signal handler
// can do nothing but set a flag of this type.
#include "host/stop_signals.h"

#include <atomic>
#include <csignal>

namespace host {
namespace {

// Read by the watchdog thread as well; a lock-free atomic is safe in a signal handler.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteStopSignal(int signal) {
  g_stop_signal.store(signal);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int PendingStopSignal() {
  return g_stop_signal.load();
}

}  // namespace host
