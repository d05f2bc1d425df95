// The return stack of subroutine calls inside one script (gosub and label calls): up to 63
// frames, each the return offset, the caller's argument list and the caller's local size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kesto {

struct ReturnFrame {
  uint16_t return_offset = 0;  // from the start of the script text: the line after the call
  uint16_t argument_list = 0;  // the caller's argument list (a near block it owns)
  uint16_t local_size = 0;     // the caller's local variable region
};

class ReturnStack {
 public:
  static constexpr size_t kMaxFrames = 63;

  // False when the stack is full (the 64th push).
  bool Push(const ReturnFrame& frame) {
    if (frames_.size() >= kMaxFrames) return false;
    frames_.push_back(frame);
    return true;
  }
  std::optional<ReturnFrame> Pop() {
    if (frames_.empty()) return std::nullopt;
    ReturnFrame top = frames_.back();
    frames_.pop_back();
    return top;
  }
  size_t depth() const { return frames_.size(); }
  bool empty() const { return frames_.empty(); }
  // The frames, oldest first (for saving around calls between scripts and for unwinding).
  std::vector<ReturnFrame>& frames() { return frames_; }

 private:
  std::vector<ReturnFrame> frames_;
};

}  // namespace kesto
