// The x86 CPU: Unicorn in 16-bit real mode over the machine's memory. Runs emulated code in
// slices, charging the virtual clock per instruction, and between slices services trap stubs,
// software interrupts and hardware interrupt delivery.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "pc/far_ptr.h"
#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/run_result.h"

struct uc_struct;
struct uc_tb;

namespace pc {

class Machine;

class Cpu {
 public:
  // The registers copied between the register file and the emulator.
  static constexpr int kRegisterCount = 16;

  explicit Cpu(Machine& machine);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // How a run ends successfully.
  enum class Until {
    kReturn,     // the code reached the return sentinel (CallFar, emulated interrupt handler)
    kTerminate,  // the process terminated (RunProgram)
  };
  RunResult Run(Regs& regs, Until until, uint64_t budget);
  // Called from TerminateRunningProgram while a kTerminate run is active.
  void RequestTerminate();
  // Safe from any thread: ends the slice that runs now (or the next one) at its next block,
  // so the machine polls its host soon wherever the emulated code is.
  void InterruptFromHost();
  bool running() const { return !levels_.empty(); }
  // The emulated stack of the innermost level, while a native service called from it runs.
  FarPtr CurrentStack() const;
  uint64_t instructions_executed() const { return instructions_; }
  // How often the translated code was dropped because too much had been translated.
  uint64_t translation_flushes() const { return translation_flushes_; }
  // How often a loop waiting for an interrupt let the clock go to the next event.
  uint64_t idle_skips() const { return idle_skips_; }

  // Address of the return sentinel stub: reaching it ends the innermost kReturn run.
  FarPtr return_sentinel() const { return return_sentinel_; }

 private:
  struct Level {
    Until until;
    bool terminate = false;
    Regs* regs = nullptr;
  };
  enum class StopReason { kNone, kTrap, kInterrupt, kInvalid, kSliceEnd, kWatch, kUnwatch, kIdle };

  // A block that runs again and again by itself may be a loop waiting for an interrupt (for
  // the BIOS tick count to move, a flag an interrupt handler sets, a key in the BIOS
  // buffer). After kRepeatsBeforeWatch runs in a row that start with the same registers it
  // is watched (a hook on every write): a pass that starts with the registers the pass
  // before started with, writes nothing and touches no port or display memory leaves the
  // machine as it found it, so the next pass does the same until an interrupt comes. A few
  // such passes in a row, with interrupts enabled, let the clock go to the next event.
  struct PollWatch {
    uint32_t block = UINT32_MAX;  // the block that repeats
    uint32_t repeats = 0;
    bool active = false;
    bool other_effect = false;  // in the current pass
    int idle_passes = 0;
    uint32_t registers[kRegisterCount] = {};
    uint64_t write_hook = 0;
  };
  static constexpr uint32_t kRepeatsBeforeWatch = 256;
  static constexpr int kIdlePassesBeforeSkip = 4;

  // Forgets translations of pages the host side wrote; pages no code ran from cost nothing.
  void DropChangedCode();
  // Poll watching: a repeating block seen by OnBlock, the start and end of a watch and one
  // pass of the watched block.
  void NoteRepeat(uint32_t linear);
  void StartWatch();
  void EndWatch();
  void WatchPass();
  void ReadRawRegisters(uint32_t* values);
  static void OnWatchedWrite(uc_struct* uc, int type, uint64_t address, int size, int64_t value,
                             void* user);
  void WriteRegs(const Regs& r);
  void ReadRegs(Regs& r);
  void PushWord(Regs& r, uint16_t v);
  void EnterInterrupt(Regs& r, uint8_t vector, uint16_t return_ip);
  std::string Where(const Regs& r) const;

  static void OnBlock(uc_struct* uc, uint64_t address, uint32_t size, void* user);
  static void OnTranslated(uc_struct* uc, uc_tb* block, uc_tb* previous, void* user);
  static void OnInterrupt(uc_struct* uc, uint32_t intno, void* user);
  static bool OnInvalid(uc_struct* uc, void* user);
  static uint32_t OnIn(uc_struct* uc, uint32_t port, int size, void* user);
  static void OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* user);
  static uint64_t OnDeviceRead(uc_struct* uc, uint64_t offset, unsigned size, void* user);
  static void OnDeviceWrite(uc_struct* uc, uint64_t offset, unsigned size, uint64_t value,
                            void* user);

  Machine& machine_;
  uc_struct* uc_ = nullptr;
  std::vector<Level> levels_;
  FarPtr return_sentinel_{};
  StopReason stop_reason_ = StopReason::kNone;
  uint32_t stop_value_ = 0;  // trap index or interrupt number
  uint64_t instructions_ = 0;
  uint64_t slice_bytes_ = 0;        // code bytes entered in the current slice
  uint64_t slice_limit_bytes_ = 0;  // where the current slice ends
  uint64_t unbilled_ = 0;           // code bytes not yet charged, times kPitHz
  uint64_t bytes_per_second_;       // code bytes the CPU runs in a virtual second
  Memory::PageSet code_pages_;      // pages holding translated code since their last drop
  // What the emulator's registers hold, as WriteRegs orders them, while shadow_valid_.
  uint32_t shadow_[kRegisterCount] = {};
  bool shadow_valid_ = false;
  std::atomic<bool> host_interrupt_{false};
  uint64_t translated_bytes_ = 0;  // estimated host code translated since the last flush
  uint64_t translation_limit_bytes_ = 0;
  uint64_t translation_flushes_ = 0;
  PollWatch watch_;
  uint64_t idle_skips_ = 0;
};

}  // namespace pc
