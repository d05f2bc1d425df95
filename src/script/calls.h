// Calls between scripts and to programs: the call frames that save the calling script (its
// text, positions, argument list, locals, label index, return and loop stacks and name) in a
// chain of near blocks, and the services for outside code: the run-script function of the video
// BIOS interrupt for programs started by exec, the callback table at the start of the data
// segment and the external service table for machine code run as a command.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/far_ptr.h"

namespace pc {
struct Regs;
}

namespace kesto {

class Program;
class Callbacks;

class ScriptCalls {
 public:
  explicit ScriptCalls(Program& program);
  ~ScriptCalls();
  ScriptCalls(const ScriptCalls&) = delete;
  ScriptCalls& operator=(const ScriptCalls&) = delete;

  // --- call frames ---------------------------------------------------------------------
  // Saves the current script into a new frame; afterwards there is no current text, no
  // argument list and no label index, and the return and loop stacks are empty. 0, or 1 after
  // error 21 (no near memory for the frame).
  int PushCallFrame();
  // Frees the called script and brings the newest frame's script back. Nothing happens when
  // the chain is empty.
  void PopCallFrame();
  // Whether the running script was called by another script or runs for a program.
  bool InCall() const { return chain_ != 0; }
  // Pops every frame (the end of a run).
  void UnwindCalls();
  // Frames in the chain.
  int depth() const;
  // Where the locals of the running script's top level begin: the local size its call
  // saved, 0 at the top level of the run.
  uint16_t CallFrameStart() const;

  // --- loading for call, link and merge --------------------------------------------------
  // The script a word names: its text, or a far address when the word is a number.
  struct ScriptSource {
    std::string name;
    std::optional<pc::FarPtr> far_text;
  };
  ScriptSource SourceOf(uint16_t word);
  // Points the return and loop frames into a new text of `length` bytes (link keeps them).
  void ClampFrames(uint16_t length);

  // --- running text for a program (the video BIOS function 47h) ---------------------------
  // Hooks interrupt 10h for the length of a program run (exec, or an int 10h call of the
  // script); hooks nest.
  void HookVideoInterrupt();
  void UnhookVideoInterrupt();
  // Runs `length` bytes of script text at `text` on behalf of a program; gives 0 when it ran
  // to its end or stopped, else the number of the error that ended it.
  uint16_t RunTextForProgram(pc::FarPtr text, uint16_t length);

  // --- machine code run as a command -----------------------------------------------------
  // Fills the callback table in the static area (at start).
  void FillCallbackTable();
  // Near address of the external service table.
  uint16_t ExternalServiceTable();
  // Whether a far address lies in the data of a memory block the script holds open (the only
  // places the script can have loaded machine code into).
  bool IsLoadedCode(uint32_t far_address);

 private:
  void RunTextService(pc::Regs& regs);
  uint16_t EnclosingFrameStart() const;

  Program& program_;
  uint16_t chain_ = 0;  // near address of the newest frame, 0 = top level
  std::unique_ptr<Callbacks> callbacks_;
  // the video interrupt hook: the vector before it, how many runs hold it, the service stub
  pc::FarPtr old_video_vector_{};
  int video_hooks_ = 0;
  pc::FarPtr text_service_{};
};

}  // namespace kesto
