// What a run may do on a drive: change nothing (a folder the user did not hand over), or grow
// its files by at most a quota of bytes, as a full DOS disk stops a program.
#pragma once

#include <cstdint>

namespace pc::dos {

struct DriveAccess {
  bool read_only = false;
  uint64_t quota_bytes = 0;  // how much the files on the drive may grow in this run; 0: no limit
};

}  // namespace pc::dos
