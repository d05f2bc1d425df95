// Placeholder: filled in by its own change.
#pragma once

namespace pc {
class Machine;
}

namespace pc::video {

class VideoSystem {
 public:
  explicit VideoSystem(pc::Machine&) {}
};

}  // namespace pc::video
