// The virtual PC: memory, CPU, port bus, clock and the devices, BIOS and DOS built on them.
// Native code (the interpreter, the BIOS and DOS services) and emulated code (programs and
// machine code run on the x86 CPU) meet here: native services are reachable from emulated
// code through trap stubs, and native code reaches emulated code through Int and CallFar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/far_ptr.h"
#include "pc/host_hooks.h"
#include "pc/memory.h"
#include "pc/port_bus.h"
#include "pc/profile.h"
#include "pc/regs.h"
#include "pc/run_result.h"

namespace pc {

class Cpu;
class Pic;
class Pit;
class Keyboard;
class Xms;
class Ems;
class MouseDriver;
namespace bios {
class Bios;
}
namespace video {
class VideoSystem;
}
namespace dos {
class Dos;
}

// A device that acts on the passage of time (the PIT, the retrace generator, ...).
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // Brings the device up to clock time `now` (raising interrupts that fell due).
  virtual void Update(uint64_t now) = 0;
  // The next clock time at which the device changes state on its own, or kNever.
  virtual uint64_t NextEventTicks(uint64_t now) = 0;
};

using NativeService = std::function<void(Regs&)>;

enum class TrapReturn {
  kFar,        // RETF: a far-callable entry point
  kInterrupt,  // RETF 2: an interrupt handler that returns its flags (carry, zero) to the caller
  kIret,       // IRET: a hardware interrupt handler, flags restored from the stack
};

// Costs charged to the virtual clock, in PIT ticks.
inline constexpr uint64_t kPollCostTicks = 1;  // a port access or another poll point
inline constexpr uint64_t kInstructionsPerTick = kDefaultCpuSpeed / kPitHz;  // by default
inline constexpr uint64_t kDefaultInstructionBudget = 4'000'000'000ull;
// For a program that may rightly run for hours: only the host (a time limit, a signal) ends it.
inline constexpr uint64_t kNoInstructionBudget = UINT64_MAX;

struct MachineOptions {
  Profile profile = DefaultProfile();
  ClockMode clock_mode = ClockMode::kVirtual;
  // A mouse driver at int 33h; without one the vector points at an IRET.
  bool mouse_driver = true;
  uint64_t cpu_speed = kDefaultCpuSpeed;  // kMinCpuSpeed to kMaxCpuSpeed
  // How much translated code (estimated host bytes) the CPU keeps before it starts afresh.
  uint64_t translation_cache_bytes = uint64_t{384} << 20;
};

class Machine {
 public:
  explicit Machine(MachineOptions options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Profile& profile() const { return options_.profile; }
  uint64_t cpu_speed() const { return options_.cpu_speed; }
  Memory& memory() { return memory_; }
  PortBus& ports() { return ports_; }
  Clock& clock() { return clock_; }
  Pic& pic() { return *pic_; }
  Pit& pit() { return *pit_; }
  Keyboard& keyboard() { return *keyboard_; }
  const Cpu& cpu() const { return *cpu_; }
  bios::Bios& bios() { return *bios_; }
  video::VideoSystem& video() { return *video_; }
  dos::Dos& dos() { return *dos_; }
  // The extended and expanded memory drivers; null when the profile gives them no memory.
  Xms* xms() { return xms_.get(); }
  Ems* ems() { return ems_.get(); }
  // The mouse driver; null on a machine without one.
  MouseDriver* mouse() { return mouse_.get(); }

  void SetHostHooks(HostHooks* hooks) { hooks_ = hooks; }
  HostHooks* host_hooks() const { return hooks_; }

  // --- native services -------------------------------------------------------------------
  // Places a trap stub in the ROM trap area; executing it calls `service` and returns as
  // `how` says. The returned address can be far-called or stored in a vector.
  FarPtr AddTrap(std::string name, TrapReturn how, NativeService service);
  bool IsTrap(FarPtr p) const;

  FarPtr GetVector(uint8_t n) const { return memory_.ReadFarPtr(uint32_t{n} * 4); }
  void SetVector(uint8_t n, FarPtr target) { memory_.WriteFarPtr(uint32_t{n} * 4, target); }

  // --- running code ----------------------------------------------------------------------
  // Software interrupt n through the vector table: a native interrupt stub is called
  // directly; anything else is emulated until it returns.
  RunResult Int(uint8_t n, Regs& regs, uint64_t budget = kDefaultInstructionBudget);
  // The same for the handler at `handler` (a vector's earlier value that a hook chains to).
  RunResult IntVia(FarPtr handler, Regs& regs, uint64_t budget = kDefaultInstructionBudget);
  // Far call to emulated code with 16-bit stack arguments (args[0] nearest the return
  // address, as a C caller pushes them); the caller's stack is regs.ss:sp, or the machine's
  // scratch stack when both are 0. Returns with the registers the code left. A native far
  // entry called without arguments runs directly.
  RunResult CallFar(FarPtr target, std::span<const uint16_t> args, Regs& regs,
                    uint64_t budget = kDefaultInstructionBudget);
  // Runs a loaded program from regs.cs:ip until its process terminates (kTerminated) or it
  // fails. Used by DOS exec.
  RunResult RunProgram(Regs& regs, uint64_t budget = kDefaultInstructionBudget);
  // Marks the innermost RunProgram as finished; called by DOS's terminate service.
  void TerminateRunningProgram();
  // True while emulated code runs (not while a native service it called through a trap runs).
  bool InEmulation() const;
  // Instructions emulated so far (an estimate from the code bytes entered).
  uint64_t instructions_executed() const;
  // Safe from any thread (a host watchdog): emulated code that runs now stops at its next
  // block and the machine polls its host, which can then end the run.
  void InterruptFromHost();

  // The stack native code lends to emulated code it calls (the interpreter's own stack).
  void SetNativeStack(FarPtr top) { native_stack_ = top; }

  // --- time and interrupts ---------------------------------------------------------------
  // A poll point: charge its cost, bring timed devices up to date, deliver due hardware
  // interrupts, let the host act. Native code calls it whenever it reads the time, the
  // keyboard or a status port; port reads call it on their own.
  void Poll();
  // The program waits with nothing to do: skip (virtual) or sleep (real) until the next
  // event or `deadline_ticks`, whichever comes first, then poll.
  void Idle(uint64_t deadline_ticks = kNever);
  // The waiting half of Idle: skip or sleep to the next event, without polling.
  void WaitForEvent(uint64_t deadline_ticks = kNever);
  // The interrupt flag of native code (CLI/STI around register sequences).
  void SetInterruptFlag(bool enabled) { native_if_ = enabled; }
  bool interrupt_flag() const { return native_if_; }
  void AddTimedDevice(TimedDevice* device) { timed_.push_back(device); }
  uint64_t NextEventTicks();

  // Counts idle polls (key checks with no key, time-slice releases, time reads of emulated
  // code); several in a row, close together, with nothing happening in between let the
  // machine skip ahead to the next event.
  void NoteIdlePoll();
  void NoteActivity() { idle_polls_ = 0; }

 private:
  friend class Cpu;
  struct Trap {
    std::string name;
    TrapReturn how;
    NativeService service;
  };
  void PollDevices();  // charge, update timed devices, let the host act; no delivery
  void DeliverInterrupts();
  void DispatchHardwareInterrupt(uint8_t vector);
  void CallTrap(uint16_t index, Regs& regs);

  MachineOptions options_;
  Memory memory_;
  PortBus ports_;
  Clock clock_;
  std::unique_ptr<Cpu> cpu_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<bios::Bios> bios_;
  std::unique_ptr<video::VideoSystem> video_;
  std::unique_ptr<dos::Dos> dos_;
  std::unique_ptr<Xms> xms_;
  std::unique_ptr<Ems> ems_;
  std::unique_ptr<MouseDriver> mouse_;
  HostHooks* hooks_ = nullptr;

  std::vector<Trap> traps_;
  std::vector<TimedDevice*> timed_;
  FarPtr native_stack_{};
  bool native_if_ = true;
  bool in_poll_ = false;
  bool in_trap_service_ = false;
  int idle_polls_ = 0;
  uint64_t last_idle_poll_ticks_ = 0;
};

// Where trap stubs live: the start of the BIOS ROM segment.
inline constexpr uint16_t kTrapSegment = 0xF000;
inline constexpr uint16_t kTrapAreaStart = 0x0100;
inline constexpr uint16_t kTrapAreaEnd = 0x8000;
inline constexpr uint16_t kTrapStubSize = 4;
// A scratch stack for emulated code called from native code that lent none.
inline constexpr FarPtr kScratchStackTop{0x0060, 0x0800};

}  // namespace pc
