// Placeholder: filled in by its own change.
#pragma once

namespace pc {
class Machine;
}

namespace pc {

class Pit {
 public:
  explicit Pit(pc::Machine&) {}
};

}  // namespace pc
