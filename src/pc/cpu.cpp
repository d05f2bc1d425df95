// Unicorn wrapper. Emulation runs in slices; every stop (trap stub, software interrupt,
// invalid opcode, end of slice) returns to this loop, so native services always run outside
// Unicorn and may themselves run emulated code.
#include "pc/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

#include "pc/machine.h"
#include "pc/pic.h"

// Leak checking in sanitizer builds: the emulator keeps a page bitmap of its code cache, and
// SDL its D-Bus connection, for the life of the process; neither is ours to free. This lives
// here because every program and test links the CPU; other builds never call it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libunicorn.so\n";
}

namespace pc {
namespace {

// Slices are measured in code bytes entered, counted by a block hook: Unicorn's own
// instruction count misreports IP in 16-bit mode when it ends a run, while stops from hooks
// report it correctly. About three bytes make one instruction.
constexpr uint64_t kSliceInstructions = 20000;
constexpr uint64_t kBytesPerInstruction = 3;
constexpr uint64_t kNoUntil = 0xFFFFFFF0;
constexpr uint32_t kTrapBase = uint32_t{kTrapSegment} << 4;

// The emulator never frees translated code: code that keeps rewriting itself is translated
// again and again until its code buffer (1 GiB) is full, and Unicorn 2.0 crashes when that
// happens while it handles the write of such code. So the translations are dropped between
// slices well before then. Host code per translated block, estimated generously from what
// self-modifying loops produce (about 100 host bytes per guest byte).
constexpr uint64_t kHostBytesPerGuestByte = 160;
constexpr uint64_t kHostBytesPerBlock = 512;

std::string Hex16(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

}  // namespace

Cpu::Cpu(Machine& machine)
    : machine_(machine),
      bytes_per_second_(kBytesPerInstruction * machine.cpu_speed()),
      translation_limit_bytes_(machine.options_.translation_cache_bytes) {
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
    std::fprintf(stderr, "kesto: cannot start the x86 emulator\n");
    std::abort();
  }
  uint8_t* raw = machine.memory().Raw();
  uc_mem_map_ptr(uc_, 0, kDeviceStart, UC_PROT_ALL, raw);
  uc_mmio_map(uc_, kDeviceStart, kDeviceEnd - kDeviceStart, &Cpu::OnDeviceRead, this,
              &Cpu::OnDeviceWrite, this);
  uc_mem_map_ptr(uc_, kDeviceEnd, kAddressSpaceSize - kDeviceEnd, UC_PROT_ALL, raw + kDeviceEnd);

  uc_hook hook;
  uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Cpu::OnBlock), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&Cpu::OnTranslated), this,
              1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::OnInterrupt), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Cpu::OnInvalid), this, 1,
              0);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::OnIn), this, 1, 0,
              UC_X86_INS_IN);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::OnOut), this, 1, 0,
              UC_X86_INS_OUT);

  return_sentinel_ = machine.AddTrap("return sentinel", TrapReturn::kFar, [](Regs&) {});
}

Cpu::~Cpu() {
  if (uc_) uc_close(uc_);
}

// Every block start passes here: trap stubs are recognised by their address, and slices end
// at a block boundary. Both stops leave IP at the block start with the block not run.
// (Unicorn 2.0.1 misreports IP in 16-bit mode after stops from code hooks and instruction
// counts, so neither is used.)
void Cpu::OnBlock(uc_struct* uc, uint64_t address, uint32_t size, void* user) {
  auto* self = static_cast<Cpu*>(user);
  if (self->stop_reason_ != StopReason::kNone) return;
  if (self->host_interrupt_.load(std::memory_order_relaxed)) {
    self->stop_reason_ = StopReason::kSliceEnd;
    uc_emu_stop(uc);
    return;
  }
  auto linear = static_cast<uint32_t>(address);
  if (linear >= kTrapBase + kTrapAreaStart && linear < kTrapBase + kTrapAreaEnd) {
    uint32_t offset = linear - kTrapBase - kTrapAreaStart;
    if (offset % kTrapStubSize == 0) {  // not the return instruction behind a stub
      self->stop_reason_ = StopReason::kTrap;
      self->stop_value_ = offset / kTrapStubSize;
      uc_emu_stop(uc);
      return;
    }
  }
  self->NoteRepeat(linear);
  if (self->stop_reason_ != StopReason::kNone) return;
  // The pages the block was translated from (a block may run on into the next page).
  const uint32_t last =
      std::min<uint32_t>(linear + (size != 0 ? size - 1 : 0), kAddressSpaceSize - 1);
  if (linear < kAddressSpaceSize) self->code_pages_[linear / Memory::kPageSize] = true;
  self->code_pages_[last / Memory::kPageSize] = true;
  self->slice_bytes_ += size;
  // Time passes as the code runs, so port reads later in the slice see a later clock. The
  // count is kept in bytes times PIT ticks per second, so any CPU speed divides exactly.
  self->unbilled_ += uint64_t{size} * kPitHz;
  if (self->unbilled_ >= self->bytes_per_second_) {
    Clock& clock = self->machine_.clock();
    if (clock.mode() == ClockMode::kVirtual)
      clock.Charge(self->unbilled_ / self->bytes_per_second_);
    self->unbilled_ %= self->bytes_per_second_;
  }
  if (self->slice_bytes_ >= self->slice_limit_bytes_ && self->stop_reason_ == StopReason::kNone) {
    self->stop_reason_ = StopReason::kSliceEnd;
    uc_emu_stop(uc);
  }
}

// Called when a block is translated and linked to the one before it.
void Cpu::OnTranslated(uc_struct*, uc_tb* block, uc_tb*, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->translated_bytes_ += uint64_t{block->size} * kHostBytesPerGuestByte + kHostBytesPerBlock;
}

void Cpu::OnInterrupt(uc_struct* uc, uint32_t intno, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->stop_reason_ = StopReason::kInterrupt;
  self->stop_value_ = intno;
  uc_emu_stop(uc);
}

bool Cpu::OnInvalid(uc_struct* uc, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->stop_reason_ = StopReason::kInvalid;
  uc_emu_stop(uc);
  return false;
}

uint32_t Cpu::OnIn(uc_struct*, uint32_t port, int size, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->watch_.other_effect = true;
  PortBus& bus = self->machine_.ports();
  auto p = static_cast<uint16_t>(port);
  if (size == 1) return bus.In8(p);
  if (size == 2) return bus.In16(p);
  return bus.In16(p) | (uint32_t{bus.In16(static_cast<uint16_t>(p + 2))} << 16);
}

void Cpu::OnOut(uc_struct*, uint32_t port, int size, uint32_t value, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->watch_.other_effect = true;
  PortBus& bus = self->machine_.ports();
  auto p = static_cast<uint16_t>(port);
  if (size == 1) {
    bus.Out8(p, static_cast<uint8_t>(value));
  } else if (size == 2) {
    bus.Out16(p, static_cast<uint16_t>(value));
  } else {
    bus.Out16(p, static_cast<uint16_t>(value));
    bus.Out16(static_cast<uint16_t>(p + 2), static_cast<uint16_t>(value >> 16));
  }
}

uint64_t Cpu::OnDeviceRead(uc_struct*, uint64_t offset, unsigned size, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->watch_.other_effect = true;  // display reads load the adapter's latches
  Memory& m = self->machine_.memory();
  uint32_t base = kDeviceStart + static_cast<uint32_t>(offset);
  uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i) v |= uint64_t{m.Read8(base + i)} << (8 * i);
  return v;
}

void Cpu::OnDeviceWrite(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  auto* self = static_cast<Cpu*>(user);
  self->watch_.other_effect = true;
  Memory& m = self->machine_.memory();
  uint32_t base = kDeviceStart + static_cast<uint32_t>(offset);
  for (unsigned i = 0; i < size; ++i) m.Write8(base + i, static_cast<uint8_t>(value >> (8 * i)));
}

namespace {

// The registers in the order they are copied; the segment registers, IP and FLAGS go
// through 32-bit temporaries.
constexpr int kRegisterIds[Cpu::kRegisterCount] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
    UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP,
    UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_SS,
    UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_EIP, UC_X86_REG_EFLAGS};

void ToValues(const Regs& r, uint32_t* v) {
  v[0] = r.eax, v[1] = r.ebx, v[2] = r.ecx, v[3] = r.edx;
  v[4] = r.esi, v[5] = r.edi, v[6] = r.ebp, v[7] = r.esp;
  v[8] = r.cs, v[9] = r.ds, v[10] = r.es, v[11] = r.ss, v[12] = r.fs, v[13] = r.gs;
  v[14] = r.ip;
  v[15] = (r.flags & 0x003F7FD7u) | 0x0002u;
}

}  // namespace

// Only the registers that differ from what the emulator holds are written: a native service
// usually changes a few, and a slice end none.
void Cpu::WriteRegs(const Regs& r) {
  uint32_t values[kRegisterCount];
  ToValues(r, values);
  int ids[kRegisterCount];
  void* pointers[kRegisterCount];
  int count = 0;
  for (int i = 0; i < kRegisterCount; ++i) {
    if (shadow_valid_ && shadow_[i] == values[i]) continue;
    ids[count] = kRegisterIds[i];
    pointers[count] = &values[i];
    ++count;
  }
  if (count != 0) uc_reg_write_batch(uc_, ids, pointers, count);
  std::copy(values, values + kRegisterCount, shadow_);
  shadow_valid_ = true;
}

void Cpu::ReadRawRegisters(uint32_t* values) {
  // The emulator writes only the low 16 bits of a segment register.
  std::fill(values, values + kRegisterCount, 0u);
  void* pointers[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) pointers[i] = &values[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kRegisterIds), pointers, kRegisterCount);
}

void Cpu::ReadRegs(Regs& r) {
  uint32_t v[kRegisterCount] = {};
  void* pointers[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) pointers[i] = &v[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kRegisterIds), pointers, kRegisterCount);
  std::copy(v, v + kRegisterCount, shadow_);
  shadow_valid_ = true;
  r.eax = v[0], r.ebx = v[1], r.ecx = v[2], r.edx = v[3];
  r.esi = v[4], r.edi = v[5], r.ebp = v[6], r.esp = v[7];
  r.cs = static_cast<uint16_t>(v[8]), r.ds = static_cast<uint16_t>(v[9]);
  r.es = static_cast<uint16_t>(v[10]), r.ss = static_cast<uint16_t>(v[11]);
  r.fs = static_cast<uint16_t>(v[12]), r.gs = static_cast<uint16_t>(v[13]);
  r.ip = static_cast<uint16_t>(v[14]);
  r.flags = v[15];
}

void Cpu::PushWord(Regs& r, uint16_t v) {
  r.set_sp(static_cast<uint16_t>(r.sp() - 2));
  machine_.memory().Write16(FarPtr{r.ss, r.sp()}, v);
}

void Cpu::EnterInterrupt(Regs& r, uint8_t vector, uint16_t return_ip) {
  PushWord(r, static_cast<uint16_t>(r.flags));
  PushWord(r, r.cs);
  PushWord(r, return_ip);
  r.flags &= ~(kFlagInterrupt | 0x0100u);  // IF and TF
  FarPtr target = machine_.GetVector(vector);
  r.cs = target.seg;
  r.ip = target.off;
}

std::string Cpu::Where(const Regs& r) const {
  return "at " + Hex16(r.cs) + ":" + Hex16(r.ip);
}

void Cpu::DropChangedCode() {
  Memory::PageSet dirty = machine_.memory().TakeCodeDirty() & code_pages_;
  if (dirty.none()) return;
  code_pages_ &= ~dirty;
  for (uint32_t page = 0; page < Memory::kPageCount;) {
    if (!dirty.test(page)) {
      ++page;
      continue;
    }
    uint32_t first = page;
    while (page < Memory::kPageCount && dirty.test(page)) ++page;
    uc_ctl_remove_cache(uc_, uint64_t{first} * Memory::kPageSize,
                        uint64_t{page} * Memory::kPageSize);
  }
}

// --- loops that wait for an interrupt ---------------------------------------------------------

namespace {

constexpr int kIpIndex = 14;
constexpr int kFlagsIndex = 15;

// Every register but IP (which the block's address already says).
bool SameRegisters(const uint32_t* a, const uint32_t* b) {
  for (int i = 0; i < Cpu::kRegisterCount; ++i) {
    if (i != kIpIndex && a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void Cpu::NoteRepeat(uint32_t linear) {
  PollWatch& w = watch_;
  if (linear != w.block) {
    w.block = linear;
    w.repeats = 0;
    if (w.active) {
      // The loop is left: the watch ends here.
      stop_reason_ = StopReason::kUnwatch;
      uc_emu_stop(uc_);
    }
    return;
  }
  if (w.active) {
    WatchPass();
    return;
  }
  ++w.repeats;
  if (w.repeats == kRepeatsBeforeWatch - 1) {
    ReadRawRegisters(w.registers);
  } else if (w.repeats == kRepeatsBeforeWatch) {
    // Only a loop whose passes start alike is watched (string instructions and counted
    // loops repeat one block too, with a count that changes).
    uint32_t registers[kRegisterCount];
    ReadRawRegisters(registers);
    if (SameRegisters(registers, w.registers)) {
      stop_reason_ = StopReason::kWatch;
      uc_emu_stop(uc_);
    }
  }
}

void Cpu::StartWatch() {
  PollWatch& w = watch_;
  uc_hook write_hook = 0;
  if (uc_hook_add(uc_, &write_hook, UC_HOOK_MEM_WRITE,
                  reinterpret_cast<void*>(&Cpu::OnWatchedWrite), this, 1, 0) != UC_ERR_OK) {
    return;
  }
  // The emulator decides at translation whether a block's writes reach the hooks: the
  // watched block is translated again.
  uc_ctl_remove_cache(uc_, w.block, uint64_t{w.block} + 1);
  w.write_hook = write_hook;
  w.active = true;
  w.idle_passes = -1;  // the first pass has not begun
}

void Cpu::EndWatch() {
  PollWatch& w = watch_;
  if (!w.active) return;
  uc_hook_del(uc_, static_cast<uc_hook>(w.write_hook));
  uc_ctl_remove_cache(uc_, w.block, uint64_t{w.block} + 1);  // back to plain writes
  w.active = false;
}

void Cpu::WatchPass() {
  PollWatch& w = watch_;
  uint32_t registers[kRegisterCount];
  ReadRawRegisters(registers);
  if (w.idle_passes >= 0) {
    const bool same = SameRegisters(registers, w.registers);
    // With interrupts off nothing can end the wait: that is a hang, not a wait.
    const bool interrupts = (registers[kFlagsIndex] & kFlagInterrupt) != 0;
    if (!same || w.other_effect || !interrupts) {
      // Work is being done: stop watching this loop (it is not watched again until another
      // block has run in between).
      w.repeats = kRepeatsBeforeWatch + 1;
      stop_reason_ = StopReason::kUnwatch;
      uc_emu_stop(uc_);
      return;
    }
    if (++w.idle_passes >= kIdlePassesBeforeSkip) {
      stop_reason_ = StopReason::kIdle;
      uc_emu_stop(uc_);
      return;
    }
  } else {
    w.idle_passes = 0;
  }
  std::copy(registers, registers + kRegisterCount, w.registers);
  w.other_effect = false;
}

void Cpu::OnWatchedWrite(uc_struct*, int, uint64_t, int, int64_t, void* user) {
  static_cast<Cpu*>(user)->watch_.other_effect = true;
}

FarPtr Cpu::CurrentStack() const {
  if (levels_.empty() || !levels_.back().regs) return FarPtr{};
  const Regs& r = *levels_.back().regs;
  return FarPtr{r.ss, r.sp()};
}

void Cpu::InterruptFromHost() {
  host_interrupt_.store(true);
  // Also ends a block chain that runs without passing the hook (the flag covers a slice
  // that has not started yet).
  uc_emu_stop(uc_);
}

void Cpu::RequestTerminate() {
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    if (it->until == Until::kTerminate) {
      it->terminate = true;
      return;
    }
  }
}

RunResult Cpu::Run(Regs& r, Until until, uint64_t budget) {
  levels_.push_back(Level{until, false, &r});
  struct PopLevel {
    std::vector<Level>& levels;
    ~PopLevel() { levels.pop_back(); }
  } pop{levels_};
  size_t my_level = levels_.size() - 1;
  // A run inside a native service that the outer run's code called keeps the emulator's
  // whole state for it and puts it back when it ends.
  struct KeepOuterState {
    Cpu& cpu;
    uc_context* saved = nullptr;
    uint32_t shadow[kRegisterCount] = {};
    bool shadow_valid = false;
    KeepOuterState(Cpu& c, bool nested) : cpu(c) {
      if (!nested) return;
      uc_context_alloc(cpu.uc_, &saved);
      uc_context_save(cpu.uc_, saved);
      std::copy(cpu.shadow_, cpu.shadow_ + kRegisterCount, shadow);
      shadow_valid = cpu.shadow_valid_;
    }
    ~KeepOuterState() {
      if (!saved) return;
      uc_context_restore(cpu.uc_, saved);
      uc_context_free(saved);
      std::copy(shadow, shadow + kRegisterCount, cpu.shadow_);
      cpu.shadow_valid_ = shadow_valid;
    }
  } keep_outer{*this, my_level > 0};

  uint64_t used = 0;
  shadow_valid_ = false;
  WriteRegs(r);
  bool resume_slice = false;  // a watch started or ended in the middle of the slice
  for (;;) {
    if (used >= budget) {
      EndWatch();
      ReadRegs(r);
      return {RunStatus::kBudgetExhausted, "the code ran past its budget of " +
                                               std::to_string(budget) + " instructions, stopped " +
                                               Where(r)};
    }
    DropChangedCode();
    if (translated_bytes_ >= translation_limit_bytes_) {
      // Between slices no translated code is running, so all of it can go.
      uc_ctl_flush_tlb(uc_);
      translated_bytes_ = 0;
      ++translation_flushes_;
    }
    if (!resume_slice) {
      uint64_t slice = std::min(kSliceInstructions, budget - used);
      slice_bytes_ = 0;
      slice_limit_bytes_ = slice * kBytesPerInstruction;
    }
    stop_reason_ = StopReason::kNone;
    uint64_t start = (uint64_t{r.cs} << 4) + r.ip;
    uc_err err = uc_emu_start(uc_, start, kNoUntil, 0, 0);
    StopReason reason = stop_reason_;
    resume_slice =
        err == UC_ERR_OK && (reason == StopReason::kWatch || reason == StopReason::kUnwatch);
    if (resume_slice) {
      ReadRegs(r);
      // Watching begins or ends between two blocks of the same slice; nothing else happens
      // there, so slices and interrupts come where they would without it.
      if (reason == StopReason::kWatch) {
        StartWatch();
      } else {
        EndWatch();
      }
      continue;
    }
    host_interrupt_.store(false);  // the poll below is what the host asked for
    ReadRegs(r);
    EndWatch();
    uint64_t ran = std::max<uint64_t>(1, slice_bytes_ / kBytesPerInstruction);
    used += ran;
    instructions_ += ran;
    if (machine_.clock().mode() == ClockMode::kReal) machine_.clock().Charge(0);

    if (err != UC_ERR_OK && reason != StopReason::kInvalid) {
      return {err == UC_ERR_READ_UNMAPPED || err == UC_ERR_WRITE_UNMAPPED ||
                      err == UC_ERR_FETCH_UNMAPPED
                  ? RunStatus::kBadMemoryAccess
                  : RunStatus::kCpuError,
              std::string("the CPU stopped: ") + uc_strerror(err) + " " + Where(r)};
    }
    switch (reason) {
      case StopReason::kInvalid:
        return {RunStatus::kInvalidInstruction, "invalid instruction " + Where(r)};
      case StopReason::kTrap: {
        auto index = static_cast<uint16_t>(stop_value_);
        r.cs = kTrapSegment;
        r.ip = static_cast<uint16_t>(kTrapAreaStart + index * kTrapStubSize + 1);
        FarPtr stub{kTrapSegment, static_cast<uint16_t>(kTrapAreaStart + index * kTrapStubSize)};
        if (stub == return_sentinel_ && until == Until::kReturn) {
          // The RETF behind the sentinel is not run: the caller's return address was ours.
          return {};
        }
        machine_.CallTrap(index, r);
        if (levels_[my_level].terminate) return {RunStatus::kTerminated, {}};
        break;
      }
      case StopReason::kInterrupt: {
        // Unicorn leaves IP behind the INT instruction; vector through the table as the CPU does.
        EnterInterrupt(r, static_cast<uint8_t>(stop_value_), r.ip);
        break;
      }
      case StopReason::kSliceEnd:
        break;
      case StopReason::kWatch:
      case StopReason::kUnwatch:
        break;  // handled above
      case StopReason::kIdle:
        // A loop waiting for an interrupt: time goes to the next event, and the loop is
        // counted again from there.
        ++idle_skips_;
        watch_.repeats = 0;
        machine_.WaitForEvent();
        break;
      case StopReason::kNone: {
        // Unicorn ends the run by itself only on HLT, with IP behind it; the CPU then sleeps
        // until an interrupt, which only comes with IF set.
        if (!(r.flags & kFlagInterrupt))
          return {RunStatus::kHalted, "HLT with interrupts disabled " + Where(r)};
        machine_.WaitForEvent();
        break;
      }
    }
    // Between slices: time passes, hardware interrupts are delivered, the host acts.
    machine_.PollDevices();
    if ((r.flags & kFlagInterrupt) && machine_.pic().HasDeliverable()) {
      int vector = machine_.pic().Acknowledge();
      if (vector >= 0) EnterInterrupt(r, static_cast<uint8_t>(vector), r.ip);
    }
    WriteRegs(r);
  }
}

}  // namespace pc
