// The swap stores around a DOS program run by exec: before it, what the XMS and EMS stores
// hold moves to the swap file and both stores shut down, so the program finds the drivers'
// memory free; after it, they come up again. A store whose data cannot move (no swap file,
// the disk full) stays up, closed to new saves, so nothing is lost.
#pragma once

#include <array>
#include <cstdint>

namespace kesto {

class HandleManager;
class SwapStore;

class SwapStoresAroundExec {
 public:
  // Gives the stores' memory back to the drivers. Calls nest: a program run from script text
  // that a program started leaves the stores as the first call left them.
  void Suspend(HandleManager& handles);
  // Brings up the stores Suspend shut down, and reopens those it only closed.
  void Resume(HandleManager& handles);

 private:
  // Moves every handle stored in `from` to the swap file; false if one could not move.
  static bool MoveToDisk(HandleManager& handles, SwapStore& from, SwapStore& disk);

  struct Kept {
    bool shut_down = false;
    bool closed = false;
    uint32_t limit = 0;
  };
  std::array<Kept, 2> kept_{};  // XMS, EMS
  int depth_ = 0;
};

}  // namespace kesto
