// DOS processes: the root process (the resident shell with the master environment and the
// standard handles), the PSP and environment of each program, EXEC of .COM and MZ .EXE
// programs, native programs, and termination with its clean-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/far_ptr.h"
#include "pc/run_result.h"

namespace pc {
class Machine;
}

namespace pc::dos {

class MemoryArena;
class FileSystem;
struct NativeProgram;

// What EXEC is given: the program, the environment to copy (0: the parent's), the command
// tail (length byte, text, CR) and the two FCBs for the PSP.
struct ExecRequest {
  std::string path;
  uint16_t env_segment = 0;
  std::array<uint8_t, 128> tail{};
  std::array<uint8_t, 16> fcb1{};
  std::array<uint8_t, 16> fcb2{};
  // A command tail from text: at most 126 characters, then CR.
  void SetTail(std::string_view text);
  // Blank FCBs (default drive, blank name).
  void BlankFcbs();
};

struct ExecOutcome {
  uint16_t error = 0;  // DOS error when the program could not be started
  RunResult run;       // how the emulated run ended (kTerminated when it exited)
};

class Processes {
 public:
  Processes(pc::Machine& machine, MemoryArena& arena, FileSystem& files);
  ~Processes();

  // Builds the root process at the bottom of the arena.
  void CreateRoot();
  void SetMasterEnvironment(const std::vector<std::string>& entries);

  uint16_t current_psp() const { return current_psp_; }
  void set_current_psp(uint16_t psp) { current_psp_ = psp; }
  uint16_t root_psp() const { return root_psp_; }
  FarPtr dta() const { return dta_; }
  void set_dta(FarPtr dta) { dta_ = dta; }
  // 4Dh: the last child's return code; DOS gives it once.
  uint16_t TakeReturnCode();
  uint16_t return_code() const { return return_code_; }
  const std::string& last_failure() const { return last_failure_; }

  // Loads and runs a program as a child of the current process (4B00h).
  ExecOutcome Exec(const ExecRequest& request, uint64_t budget);
  // Loads a program image at `segment`, relocated by `relocation` (4B03h).
  uint16_t LoadOverlay(std::string_view path, uint16_t segment, uint16_t relocation);
  uint8_t RunNative(const NativeProgram& program, std::string_view command_tail);
  // Ends the current process (4Ch, 00h, int 20h; type 3 and `keep_paragraphs` for 31h). Does
  // not return for a process started by Exec or RunNative.
  void Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs = 0);

 private:
  struct Process {
    uint16_t psp = 0;
    uint16_t parent = 0;
    bool native = false;
    bool ended = false;
    FarPtr parent_dta;
  };
  // A loaded image: where the program starts.
  struct Image {
    uint16_t error = 0;
    uint16_t psp = 0;
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
  };

  // program_loader.cpp
  Image Load(const ExecRequest& request);

  // processes.cpp
  std::optional<std::vector<uint8_t>> EnvironmentStrings(uint16_t env_segment) const;
  // Allocates and fills a program's environment block; 0 when there is no memory.
  uint16_t MakeEnvironment(uint16_t source, const std::string& program_path, uint16_t& error);
  void BuildPsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env,
                const ExecRequest& request);
  std::string CanonicalPath(std::string_view dos_path);
  Process* Find(uint16_t psp);
  void End(Process& process, uint8_t code, uint8_t type, uint16_t keep_paragraphs);
  void Pop(uint16_t psp);

  pc::Machine& machine_;
  MemoryArena& arena_;
  FileSystem& files_;
  std::vector<Process> stack_;
  std::vector<std::string> master_environment_;
  uint16_t root_psp_ = 0;
  uint16_t root_env_ = 0;
  uint16_t current_psp_ = 0;
  FarPtr dta_{};
  uint16_t return_code_ = 0;
  std::string last_failure_;
};

// PSP fields.
inline constexpr uint16_t kPspTopOfMemory = 0x02;
inline constexpr uint16_t kPspTerminate = 0x0A;
inline constexpr uint16_t kPspBreak = 0x0E;
inline constexpr uint16_t kPspCriticalError = 0x12;
inline constexpr uint16_t kPspParent = 0x16;
inline constexpr uint16_t kPspHandles = 0x18;
inline constexpr uint16_t kPspEnvironment = 0x2C;
inline constexpr uint16_t kPspStack = 0x2E;
inline constexpr uint16_t kPspHandleCount = 0x32;
inline constexpr uint16_t kPspHandlePointer = 0x34;
inline constexpr uint16_t kPspFcb1 = 0x5C;
inline constexpr uint16_t kPspFcb2 = 0x6C;
inline constexpr uint16_t kPspTail = 0x80;
inline constexpr uint16_t kPspParagraphs = 0x10;

}  // namespace pc::dos
