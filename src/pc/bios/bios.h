// Placeholder: filled in by its own change.
#pragma once

namespace pc {
class Machine;
}

namespace pc::bios {

class Bios {
 public:
  explicit Bios(pc::Machine&) {}
};

}  // namespace pc::bios
