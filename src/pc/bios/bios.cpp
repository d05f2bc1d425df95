// BIOS start-up state (vectors, data area, ROM bytes) and the small services: equipment,
// memory size, system services and the multiplex interrupt.
#include "pc/bios/bios.h"

#include <ctime>

#include "pc/bios/bios_data_area.h"
#include "pc/debug_log.h"
#include "pc/pic.h"

namespace pc::bios {
namespace {

// Brings the virtual PC to its start-up state and answers the simpler BIOS calls. The constructor
// points the interrupt vectors at native traps, fills the data area and ROM bytes, and sets the
// clock last, because clearing the data area would wipe the tick count. Services take their
// arguments and leave their results in Regs, and some only report words kept in the data area. The
// traps hold a pointer to this object, so it must outlive their use.
constexpr uint8_t kEoi = 0x20;
// The low three bits name the interrupt level to acknowledge, unlike the plain form, which ends
// the one of highest priority in service.
constexpr uint8_t kSpecificEoi = 0x60;
constexpr uint16_t kRomSegment = 0xF000;
// The eight date characters fill FFF5h to FFFCh, which leaves the model byte at FFFEh untouched.
constexpr uint16_t kDateOffset = 0xFFF5;
constexpr uint16_t kModelOffset = 0xFFFE;

// Equipment word bits 4-5: the display at start.
constexpr uint16_t kColourDisplay = 0x0020;  // 80x25 colour
constexpr uint16_t kMonoDisplay = 0x0030;    // 80x25 monochrome

DateTime HostLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

Bios::Bios(Machine& machine) : machine_(machine), memory_(machine.memory()) {
  InstallVectors();
  InitDataArea();
  InitRom();
  SetTimeOfDay(HostLocalTime());
}

void Bios::InstallVectors() {
  Machine& m = machine_;
  FarPtr unused = m.AddTrap("unused interrupt", TrapReturn::kIret, [](Regs&) {});
  // Every vector gets the shared empty trap first; the later steps replace some of them, so this
  // loop has to run before them.
  for (int n = 0; n < 256; ++n) m.SetVector(static_cast<uint8_t>(n), unused);

  // Hardware interrupts nobody handles are acknowledged, so they do not block the controller.
  for (int irq = 2; irq < 16; ++irq) {
    // IRQ 2 maps to vector 0Ah, IRQ 8 to 70h and IRQ 15 to 77h. IRQs 0 and 1 are skipped because
    // the timer and keyboard handlers are installed below.
    uint8_t vector = static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
    m.SetVector(vector, m.AddTrap("spurious IRQ", TrapReturn::kIret, [this, irq](Regs&) {
      Pic& pic = machine_.pic();
      if (irq >= 8) {
        // The second controller hangs on level 2 of the first, so both need an acknowledgement:
        // IRQ 10 sends 62h to each.
        pic.Out(0xA0, static_cast<uint8_t>(kSpecificEoi | (irq - 8)));
        pic.Out(0x20, kSpecificEoi | 2);
      } else {
        pic.Out(0x20, static_cast<uint8_t>(kSpecificEoi | irq));
      }
    }));
  }

  auto install = [&](uint8_t vector, const char* name, TrapReturn how,
                     void (Bios::*service)(Regs&)) {
    // Captures by value, since the trap is called long after this function has returned.
    m.SetVector(vector, m.AddTrap(name, how, [this, service](Regs& r) { (this->*service)(r); }));
  };
  install(0x08, "int 08h timer", TrapReturn::kIret, &Bios::TimerTick);
  install(0x09, "int 09h keyboard", TrapReturn::kIret, &Bios::KeyboardInterrupt);
  install(0x11, "int 11h equipment", TrapReturn::kInterrupt, &Bios::EquipmentService);
  install(0x12, "int 12h memory size", TrapReturn::kInterrupt, &Bios::MemorySizeService);
  install(0x15, "int 15h system", TrapReturn::kInterrupt, &Bios::SystemService);
  install(0x16, "int 16h keyboard", TrapReturn::kInterrupt, &Bios::KeyboardService);
  install(0x1A, "int 1Ah time", TrapReturn::kInterrupt, &Bios::TimeService);
  install(0x2F, "int 2Fh multiplex", TrapReturn::kInterrupt, &Bios::MultiplexService);
}

void Bios::InitDataArea() {
  // Must come before the writes below; fields not set there start at zero.
  memory_.Fill(bda::At(0), 0x100, 0);
  const Profile& p = machine_.profile();
  // A monochrome monitor counts as a mono display even on a colour adapter.
  bool mono = p.adapter == AdapterKind::kMda || p.adapter == AdapterKind::kHercules ||
              p.adapter == AdapterKind::kInColor || p.monitor == Monitor::kMono;
  memory_.Write16(bda::At(bda::kEquipment), mono ? kMonoDisplay : kColourDisplay);
  memory_.Write16(bda::At(bda::kMemorySizeKb), p.conventional_kb);
  // Equal head and tail mean an empty key buffer.
  memory_.Write16(bda::At(bda::kKeyBufferHead), bda::kKeyBufferDefault);
  memory_.Write16(bda::At(bda::kKeyBufferTail), bda::kKeyBufferDefault);
  memory_.Write16(bda::At(bda::kKeyBufferStart), bda::kKeyBufferDefault);
  memory_.Write16(bda::At(bda::kKeyBufferEnd), bda::kKeyBufferDefaultEnd);
  memory_.Write8(bda::At(bda::kKeyFlags3), bda::kEnhancedKeyboard);
}

void Bios::InitRom() {
  const Profile& p = machine_.profile();
  memory_.WriteString(FarPtr{kRomSegment, kDateOffset}.Linear(), p.bios_date.substr(0, 8), false);
  memory_.Write8(FarPtr{kRomSegment, kModelOffset}.Linear(), p.model_byte);
  // Written last, so a profile string that overlaps the date or model byte wins.
  for (const RomString& s : p.rom_strings) memory_.WriteString(s.linear, s.text, false);
}

void Bios::EndOfInterrupt() {
  machine_.pic().Out(0x20, kEoi);
}

void Bios::ReportUnsupported(uint8_t vector, uint8_t function) {
  // The key joins both numbers, so int 15h function C0h becomes 15C0h; only its first insertion
  // logs.
  if (reported_.insert(static_cast<uint16_t>(vector << 8 | function)).second)
    DebugLog("bios", "int %02Xh function %02Xh is not provided", vector, function);
}

void Bios::EquipmentService(Regs& regs) {
  // Read on each call, so a program that changes the word in the data area sees its own value
  // returned.
  regs.set_ax(memory_.Read16(bda::At(bda::kEquipment)));
}

void Bios::MemorySizeService(Regs& regs) {
  regs.set_ax(memory_.Read16(bda::At(bda::kMemorySizeKb)));
}

void Bios::SystemService(Regs& regs) {
  switch (regs.ah()) {
    case 0x4F:  // keyboard intercept: let the key through unchanged
      // Carry set means that the key should be processed, not that the call failed.
      regs.set_carry(true);
      return;
    case 0x86: {  // wait CX:DX microseconds
      uint64_t us = uint64_t{regs.cx()} << 16 | regs.dx();
      // Converts to timer ticks, multiplying first to keep the fraction: CX:DX of 000Fh:4240h is
      // 1,000,000 microseconds, or kPitHz ticks. The largest 32-bit count still fits in 64 bits.
      uint64_t deadline = machine_.clock().now() + us * kPitHz / 1'000'000;
      // Lets interrupts be served during the wait; the caller's flag returns when the scope ends.
      InterruptsOn on(machine_);
      while (machine_.clock().now() < deadline) machine_.Idle(deadline);
      regs.set_carry(false);
      return;
    }
    case 0x88:  // extended memory size in KB: none outside the memory drivers
      regs.set_ax(0);
      regs.set_carry(false);
      return;
    case 0x90:  // device busy, interrupt complete: nothing to wait for
    case 0x91:
      regs.set_ah(0);
      regs.set_carry(false);
      return;
    default:
      // Has to precede the next line, which overwrites the function number in AH.
      ReportUnsupported(0x15, regs.ah());
      regs.set_ah(0x86);  // function not supported
      regs.set_carry(true);
      return;
  }
}

void Bios::MultiplexService(Regs& regs) {
  if (regs.ax() == 0x1680) {  // release the time slice: the program is waiting
    // Zero in AL tells the caller that the call is supported; other multiplex functions leave the
    // registers unchanged.
    regs.set_al(0);
    machine_.NoteIdlePoll();
  }
}

}  // namespace pc::bios
