// Process creation, EXEC and termination.
#include "pc/dos/processes.h"

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc::dos {

Processes::Processes(pc::Machine& machine, Dos& dos) : machine_(machine), dos_(dos) {}

Processes::~Processes() = default;

}  // namespace pc::dos
