// The system BIOS of the virtual PC: the interrupt vector table, the BIOS data area and ROM
// identification, the timer and keyboard interrupts (08h, 09h) and the services 11h, 12h, 15h,
// 16h, 1Ah and 2Fh. Every service is a native trap; a program that hooks a vector sees the
// calls made through it, and the timer tick reaches int 1Ch through the vector table. The
// video BIOS (int 10h) belongs to the display adapters.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "pc/machine.h"

namespace pc::bios {

// A calendar date and time of day, as the real-time clock keeps them (local time).
struct DateTime {
  int year = 1993;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Bios {
 public:
  explicit Bios(Machine& machine);

  // Sets the real-time clock to `local` at the present clock time and the BIOS tick count to
  // the matching time of day. At start both follow the host's local time; a host that wants
  // runs to repeat exactly sets a fixed moment here.
  void SetTimeOfDay(const DateTime& local);
  // The real-time clock's reading now.
  DateTime ReadRealTimeClock() const;

 private:
  void InstallVectors();
  void InitDataArea();
  void InitRom();

  // int 08h, IRQ 0: the tick count, midnight, int 1Ch.
  void TimerTick(Regs& regs);
  // int 09h, IRQ 1: a scan code from the keyboard controller into the key buffer.
  void KeyboardInterrupt(Regs& regs);
  void HandleScanCode(uint8_t code, const Regs& regs);
  bool HandleShiftKey(uint8_t scan, bool extended, bool release);
  void StoreKey(uint8_t scan, bool extended);
  void CtrlBreak(const Regs& regs);
  // int 16h
  void KeyboardService(Regs& regs);
  std::optional<uint16_t> NextKey(bool enhanced, bool remove);
  uint16_t WaitForKey(bool enhanced);
  // int 1Ah
  void TimeService(Regs& regs);
  // int 11h, 12h, 15h, 2Fh
  void EquipmentService(Regs& regs);
  void MemorySizeService(Regs& regs);
  void SystemService(Regs& regs);
  void MultiplexService(Regs& regs);

  void EndOfInterrupt();
  // Notes a service function this BIOS does not provide, once, on the "bios" debug channel.
  void ReportUnsupported(uint8_t vector, uint8_t function);
  // Real-time clock seconds (local, counted from 1970-01-01) at the present clock time.
  int64_t RtcSecondsNow() const;
  void SetRtcSeconds(int64_t seconds);

  // Enables native interrupts for the life of a wait inside a service, as the BIOS does with
  // STI, and restores the caller's state after.
  class InterruptsOn {
   public:
    explicit InterruptsOn(Machine& m) : machine_(m), saved_(m.interrupt_flag()) {
      m.SetInterruptFlag(true);
    }
    ~InterruptsOn() { machine_.SetInterruptFlag(saved_); }
    InterruptsOn(const InterruptsOn&) = delete;
    InterruptsOn& operator=(const InterruptsOn&) = delete;

   private:
    Machine& machine_;
    bool saved_;
  };

  Machine& machine_;
  Memory& memory_;
  int64_t rtc_base_seconds_ = 0;  // the clock's reading at clock time rtc_base_ticks_
  uint64_t rtc_base_ticks_ = 0;
  std::set<uint16_t> reported_;
};

}  // namespace pc::bios
