// The stop-signal flag: the one process-wide variable the host keeps, as a signal handler
// can do nothing but set a flag of this type.
#include "host/stop_signals.h"

#include <csignal>

namespace host {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void NoteStopSignal(int signal) {
  g_stop_signal = signal;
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
  return g_stop_signal;
}

}  // namespace host
