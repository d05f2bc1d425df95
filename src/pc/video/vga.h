// The VGA: sequencer, graphics controller, CRT controller, attribute controller and DAC
// behind ports 3B4h-3DFh, and 256 KB or more of display memory in four planes.
#pragma once

#include <cstdint>

namespace pc {
class Machine;
}

namespace pc::video {

class Vga {
 public:
  explicit Vga(pc::Machine& machine) : machine_(machine) {}

 private:
  [[maybe_unused]] pc::Machine& machine_;
};

}  // namespace pc::video
