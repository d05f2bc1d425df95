// Flow control inside one script: jumps to labels, conditions with block skipping, counted
// loops, the data pointer's movements, key bindings and the end-of-run unwinding. The commands
// (flow_commands.h) work through here by moving the current position, which the statement
// loop has already moved past the current line: a handler that does nothing goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kesto {

class Program;
class WordList;

struct LoopFrame {
  uint16_t offset = 0;  // from the start of the text: the line after `mark`
  int32_t counter = 0;
  int32_t end = 0;
  int32_t step = 0;
};

class LoopStack {
 public:
  static constexpr size_t kMaxFrames = 16;

  // False when the stack is full (the 17th push).
  bool Push(const LoopFrame& frame) {
    if (frames_.size() >= kMaxFrames) return false;
    frames_.push_back(frame);
    return true;
  }
  void Pop() { frames_.pop_back(); }
  LoopFrame* top() { return frames_.empty() ? nullptr : &frames_.back(); }
  size_t depth() const { return frames_.size(); }
  // The innermost counter, 0 outside loops (the system variable loop).
  int32_t counter() const { return frames_.empty() ? 0 : frames_.back().counter; }
  // The frames, oldest first (saved with the script around calls between scripts).
  std::vector<LoopFrame>& frames() { return frames_; }

 private:
  std::vector<LoopFrame> frames_;
};

// A statement bound to a key by `when`: the command and its stored word list (the command word
// in slot 0), which the binding owns.
struct KeyBinding {
  uint16_t key = 0;
  uint16_t entry = 0;      // command table entry
  uint16_t word_list = 0;  // near block, 33 slots
  int word_count = 0;
};

// What ifmouse found (the mouse module decides; without a mouse nothing happens).
enum class MouseTest { kNothing, kTrue, kFalse, kBranched };

class FlowControl {
 public:
  explicit FlowControl(Program& program);
  ~FlowControl();
  FlowControl(const FlowControl&) = delete;
  FlowControl& operator=(const FlowControl&) = delete;

  // --- positions ---------------------------------------------------------------------------
  // A word that is absent or the empty text: no target.
  bool IsNoTarget(uint16_t word) const;
  // Jumps to the label named by `word`; no target does nothing. 1 when the label is not
  // found (error 12 reported), else 0.
  int GotoLabel(uint16_t word);
  // The conditional branch every `if` form uses; true when it acted (see flow_control.cpp).
  bool ConditionalAction(bool condition, uint16_t target_word);
  // Skips lines up to the matching endif, or (when allowed) into the matching else part.
  void SkipBlock(bool else_allowed);
  // From the current position past the next line beginning with "dataend".
  void SkipDataBlock();
  // Moves the data pointer over n items, backwards when n is negative.
  void DataSkip(int32_t n);

  // --- return frames -----------------------------------------------------------------------
  // Pops the innermost return frame: the caller's argument list and locals come back; the
  // position moves to the return point when `move_position`. False when there is no frame.
  bool PopReturn(bool move_position);

  // --- loops ---------------------------------------------------------------------------------
  LoopStack& loops() { return loops_; }

  // --- key bindings --------------------------------------------------------------------------
  // Removes (and frees) every binding of `key`.
  void Unbind(uint16_t key);
  // Adds a binding at the front; it takes ownership of the word list.
  void Bind(const KeyBinding& binding);
  // Runs the newest binding of `key` as the statement loop runs a command. False when the key
  // has no binding.
  bool RunBinding(uint16_t key);
  size_t binding_count() const { return bindings_.size(); }

  // --- calls between scripts -----------------------------------------------------------------
  // Whether the running script was called by another (return and pop then end it).
  void set_in_called_script(std::function<bool()> test) { in_called_script_ = std::move(test); }
  // The label set by `pop` in a called script, where the caller continues; the caller takes
  // the value block (0 when none).
  uint16_t TakeContinueLabel();

  // --- conditions other modules decide -------------------------------------------------------
  // Whether a video mode (two name characters, upper case) can be set; until the video module
  // answers, only the colour text mode "1" the interpreter runs in.
  void set_video_check(std::function<bool(std::string_view mode)> check) {
    video_check_ = std::move(check);
  }
  bool VideoModeAvailable(std::string_view mode) const;
  void set_mouse_test(std::function<MouseTest(WordList& words)> test) {
    mouse_test_ = std::move(test);
  }
  MouseTest TestMouse(WordList& words) const;

  bool InCalledScript() const { return in_called_script_ && in_called_script_(); }
  void SetContinueLabel(uint16_t word);

  // End of a run: bindings and their frames freed, loops gone, the continue label dropped.
  void EndRun();

 private:
  struct BindingFrame {
    std::vector<KeyBinding> bindings;  // the list saved while the bound command runs
    uint16_t word_list = 0;            // the statement loop's word list saved
  };
  void FreeBindings(std::vector<KeyBinding>& bindings);
  bool FirstWordOpensBlock(uint16_t line, std::string_view word);

  Program& program_;
  LoopStack loops_;
  std::vector<KeyBinding> bindings_;  // newest first
  std::vector<BindingFrame> binding_frames_;
  uint16_t continue_label_ = 0;
  std::function<bool()> in_called_script_;
  std::function<bool(std::string_view)> video_check_;
  std::function<MouseTest(WordList&)> mouse_test_;
};

}  // namespace kesto
