// Machine assembly, trap stubs, interrupt dispatch from native code and the poll points.
#include "pc/machine.h"

#include <algorithm>
#include <thread>

#include "pc/bios/bios.h"
#include "pc/cpu.h"
#include "pc/dos/dos.h"
#include "pc/ems.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/video/video_system.h"
#include "pc/xms.h"

namespace pc {
namespace {

// Sets a flag for a scope and puts its old value back.
class Flag {
 public:
  Flag(bool& flag, bool value) : flag_(flag), saved_(flag) { flag = value; }
  ~Flag() { flag_ = saved_; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Idle polls in a row, with nothing else happening, before the machine skips ahead.
constexpr int kIdlePollsBeforeSkip = 8;
// Idle polls further apart than this (about 2 ms) do not count as one loop.
constexpr uint64_t kIdlePollWindowTicks = 2400;

}  // namespace

Machine::Machine(MachineOptions options)
    : options_(std::move(options)), clock_(options_.clock_mode) {
  ports_.SetAccessObserver([this](uint16_t, bool) { clock_.Charge(kPollCostTicks); });
  cpu_ = std::make_unique<Cpu>(*this);
  pic_ = std::make_unique<Pic>(ports_);
  pit_ = std::make_unique<Pit>(*this);
  keyboard_ = std::make_unique<Keyboard>(*this);
  bios_ = std::make_unique<bios::Bios>(*this);
  video_ = std::make_unique<video::VideoSystem>(*this);
  dos_ = std::make_unique<dos::Dos>(*this);
  if (options_.profile.xms_kb != 0) xms_ = std::make_unique<Xms>(*this, options_.profile.xms_kb);
  if (options_.profile.ems_kb != 0) ems_ = std::make_unique<Ems>(*this, options_.profile.ems_kb);
  if (options_.mouse_driver) {
    mouse_ = std::make_unique<MouseDriver>(*this);
  } else {
    // No driver: the mouse interrupt returns at once, as on a machine without one.
    constexpr uint8_t kIret = 0xCF;
    memory_.Write8(FarPtr{MouseDriver::kSegment, 0}.Linear(), kIret);
    SetVector(0x33, FarPtr{MouseDriver::kSegment, 0});
  }
}

Machine::~Machine() = default;

FarPtr Machine::AddTrap(std::string name, TrapReturn how, NativeService service) {
  auto index = static_cast<uint16_t>(traps_.size());
  uint32_t offset = kTrapAreaStart + uint32_t{index} * kTrapStubSize;
  if (offset + kTrapStubSize > kTrapAreaEnd) {
    std::fprintf(stderr, "kesto: trap area full\n");
    std::abort();
  }
  FarPtr stub{kTrapSegment, static_cast<uint16_t>(offset)};
  uint32_t at = stub.Linear();
  memory_.Write8(at, 0x90);  // NOP: the CPU stops here and the service runs
  switch (how) {
    case TrapReturn::kFar:
      memory_.Write8(at + 1, 0xCB);  // RETF
      break;
    case TrapReturn::kInterrupt:
      memory_.Write8(at + 1, 0xCA);  // RETF 2
      memory_.Write16(at + 2, 0x0002);
      break;
    case TrapReturn::kIret:
      memory_.Write8(at + 1, 0xCF);  // IRET
      break;
  }
  traps_.push_back(Trap{std::move(name), how, std::move(service)});
  return stub;
}

bool Machine::IsTrap(FarPtr p) const {
  if (p.seg != kTrapSegment || p.off < kTrapAreaStart) return false;
  uint32_t offset = p.off - kTrapAreaStart;
  return offset % kTrapStubSize == 0 && offset / kTrapStubSize < traps_.size();
}

void Machine::CallTrap(uint16_t index, Regs& regs) {
  if (index >= traps_.size()) return;
  // the service is native code, though the CPU is in the middle of a run
  const Flag native(in_trap_service_, true);
  traps_[index].service(regs);
}

RunResult Machine::Int(uint8_t n, Regs& regs, uint64_t budget) {
  return IntVia(GetVector(n), regs, budget);
}

RunResult Machine::IntVia(FarPtr target, Regs& regs, uint64_t budget) {
  // A handler that is only a far jump to a native stub (a driver's entry in its own segment)
  // is that stub.
  if (constexpr uint8_t kJmpFar = 0xEA; memory_.Read8(target.Linear()) == kJmpFar) {
    const FarPtr to = memory_.ReadFarPtr(target.Linear() + 1);
    if (IsTrap(to)) target = to;
  }
  if (IsTrap(target)) {
    uint32_t index = (target.off - kTrapAreaStart) / kTrapStubSize;
    const Trap& trap = traps_[index];
    if (trap.how != TrapReturn::kIret) {
      trap.service(regs);
      return {};
    }
    // A hardware handler: flags come back as they were.
    uint32_t flags = regs.flags;
    trap.service(regs);
    regs.flags = flags;
    return {};
  }
  // Emulated handler: enter it as the INT instruction would, returning to the sentinel.
  Regs r = regs;
  if (r.ss == 0 && r.sp() == 0) {
    FarPtr stack = native_stack_.IsNull() ? kScratchStackTop : native_stack_;
    r.ss = stack.seg;
    r.set_sp(stack.off);
  }
  FarPtr ret = cpu_->return_sentinel();
  auto push = [&](uint16_t v) {
    r.set_sp(static_cast<uint16_t>(r.sp() - 2));
    memory_.Write16(FarPtr{r.ss, r.sp()}, v);
  };
  push(static_cast<uint16_t>(regs.flags));
  push(ret.seg);
  push(ret.off);
  r.flags &= ~(kFlagInterrupt | 0x0100u);
  r.cs = target.seg;
  r.ip = target.off;
  // The sentinel is a RETF stub: the handler's IRET pops IP, CS and FLAGS, landing on it with
  // the flags it returned.
  const Flag emulated(in_trap_service_, false);
  RunResult result = cpu_->Run(r, Cpu::Until::kReturn, budget);
  uint16_t keep_ss = regs.ss;
  uint32_t keep_sp = regs.esp;
  uint16_t keep_cs = regs.cs;
  uint16_t keep_ip = regs.ip;
  regs = r;
  regs.ss = keep_ss;
  regs.esp = keep_sp;
  regs.cs = keep_cs;
  regs.ip = keep_ip;
  return result;
}

RunResult Machine::CallFar(FarPtr target, std::span<const uint16_t> args, Regs& regs,
                           uint64_t budget) {
  // A far-callable native entry (a driver's entry point) that takes nothing on the stack is
  // called directly, as Int does for native interrupt stubs.
  if (args.empty() && IsTrap(target)) {
    const Trap& trap = traps_[(target.off - kTrapAreaStart) / kTrapStubSize];
    if (trap.how == TrapReturn::kFar) {
      trap.service(regs);
      return {};
    }
  }
  Regs r = regs;
  if (r.ss == 0 && r.sp() == 0) {
    FarPtr stack = native_stack_.IsNull() ? kScratchStackTop : native_stack_;
    r.ss = stack.seg;
    r.set_sp(stack.off);
  }
  auto push = [&](uint16_t v) {
    r.set_sp(static_cast<uint16_t>(r.sp() - 2));
    memory_.Write16(FarPtr{r.ss, r.sp()}, v);
  };
  for (size_t i = args.size(); i-- > 0;) push(args[i]);
  FarPtr ret = cpu_->return_sentinel();
  push(ret.seg);
  push(ret.off);
  r.cs = target.seg;
  r.ip = target.off;
  const Flag emulated(in_trap_service_, false);
  RunResult result = cpu_->Run(r, Cpu::Until::kReturn, budget);
  // The caller's stack is its own again; the arguments stay pushed for it to drop.
  uint16_t keep_ss = regs.ss;
  uint32_t keep_sp = regs.esp;
  regs = r;
  regs.ss = keep_ss;
  regs.esp = keep_sp;
  return result;
}

RunResult Machine::RunProgram(Regs& regs, uint64_t budget) {
  const Flag emulated(in_trap_service_, false);
  return cpu_->Run(regs, Cpu::Until::kTerminate, budget);
}

void Machine::TerminateRunningProgram() {
  cpu_->RequestTerminate();
}

bool Machine::InEmulation() const {
  return cpu_->running() && !in_trap_service_;
}

uint64_t Machine::instructions_executed() const {
  return cpu_->instructions_executed();
}

void Machine::InterruptFromHost() {
  cpu_->InterruptFromHost();
}

uint64_t Machine::NextEventTicks() {
  uint64_t now = clock_.now();
  uint64_t next = kNever;
  for (TimedDevice* d : timed_) next = std::min(next, d->NextEventTicks(now));
  if (hooks_) next = std::min(next, hooks_->NextEventTicks());
  return next;
}

void Machine::PollDevices() {
  uint64_t now = clock_.now();
  for (TimedDevice* d : timed_) d->Update(now);
  if (hooks_ && !in_poll_) {
    in_poll_ = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{in_poll_};
    hooks_->OnPoll(*this);
  }
}

void Machine::Poll() {
  clock_.Charge(kPollCostTicks);
  PollDevices();
  DeliverInterrupts();
}

void Machine::DeliverInterrupts() {
  // Hardware interrupts reach native code only with its interrupt flag set, and never while
  // a handler is being dispatched from here already.
  static constexpr int kMaxNested = 4;
  for (int i = 0; i < kMaxNested && native_if_ && pic_->HasDeliverable(); ++i) {
    int vector = pic_->Acknowledge();
    if (vector < 0) break;
    DispatchHardwareInterrupt(static_cast<uint8_t>(vector));
  }
}

void Machine::DispatchHardwareInterrupt(uint8_t vector) {
  Regs r;
  FarPtr stack = cpu_->running() ? cpu_->CurrentStack() + static_cast<uint16_t>(-64)
                                 : (native_stack_.IsNull() ? kScratchStackTop : native_stack_);
  r.ss = stack.seg;
  r.set_sp(stack.off);
  bool saved_if = native_if_;
  native_if_ = false;
  RunResult result = Int(vector, r, 50'000'000);
  native_if_ = saved_if;
  if (!result.ok() && result.status != RunStatus::kTerminated)
    std::fprintf(stderr, "kesto: interrupt handler %02Xh failed: %s\n", vector,
                 result.message.c_str());
}

void Machine::NoteIdlePoll() {
  // Only polls close together make a polling loop; a program that reads the time now and
  // then between other work keeps its time.
  const uint64_t now = clock_.now();
  if (now - last_idle_poll_ticks_ > kIdlePollWindowTicks) idle_polls_ = 0;
  last_idle_poll_ticks_ = now;
  if (++idle_polls_ < kIdlePollsBeforeSkip) return;
  idle_polls_ = 0;
  Idle();
}

void Machine::Idle(uint64_t deadline_ticks) {
  WaitForEvent(deadline_ticks);
  Poll();
}

void Machine::WaitForEvent(uint64_t deadline_ticks) {
  uint64_t target = std::min(NextEventTicks(), deadline_ticks);
  if (clock_.mode() == ClockMode::kVirtual) {
    if (target != kNever) clock_.AdvanceTo(target);
  } else {
    clock_.Release();  // a program that waits polls nothing that must be seen change
    if (hooks_) {
      hooks_->SleepUntil(*this, target);
    } else if (target != kNever) {
      std::this_thread::sleep_until(clock_.HostTimeOf(target));
    }
    clock_.AdvanceTo(target);
  }
}

}  // namespace pc
