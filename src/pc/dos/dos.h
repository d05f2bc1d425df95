// Placeholder: filled in by its own change.
#pragma once

namespace pc {
class Machine;
}

namespace pc::dos {

class Dos {
 public:
  explicit Dos(pc::Machine&) {}
};

}  // namespace pc::dos
