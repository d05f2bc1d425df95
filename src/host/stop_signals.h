// SIGINT and SIGTERM end a run cleanly: the handler only notes the signal, and the host
// stops the machine at its next poll point so captures are finished and files closed.
#pragma once

namespace host {

// Installs the handlers (and ignores SIGPIPE, so a capture pipe that closes is an error
// return, not the end of the process).
void InstallStopSignals();
// The signal that asked the run to stop, or 0.
int PendingStopSignal();

}  // namespace host
