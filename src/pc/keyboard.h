// Placeholder: filled in by its own change.
#pragma once

namespace pc {
class Machine;
}

namespace pc {

class Keyboard {
 public:
  explicit Keyboard(pc::Machine&) {}
};

}  // namespace pc
