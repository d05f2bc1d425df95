// Time keeping: the timer interrupt (int 08h) with the tick count and midnight, the time of
// day service (int 1Ah) and the real-time clock, which runs on the machine's clock from the
// moment it was set.
#include <chrono>
#include <cstdio>

#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"

namespace pc::bios {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

uint8_t ToBcd(int v) {
  return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10);
}
int FromBcd(uint8_t v) {
  return (v >> 4) * 10 + (v & 15);
}

int64_t ToSeconds(const DateTime& t) {
  using namespace std::chrono;
  sys_days date =
      year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
  return int64_t{date.time_since_epoch().count()} * kSecondsPerDay + t.hour * 3600 + t.minute * 60 +
         t.second;
}

DateTime FromSeconds(int64_t seconds) {
  using namespace std::chrono;
  int64_t days_since = seconds / kSecondsPerDay;
  int64_t in_day = seconds % kSecondsPerDay;
  if (in_day < 0) {
    in_day += kSecondsPerDay;
    --days_since;
  }
  year_month_day ymd{sys_days{days{days_since}}};
  return DateTime{int(ymd.year()),    int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                  int(in_day / 3600), int(in_day / 60 % 60),      int(in_day % 60)};
}

}  // namespace

int64_t Bios::RtcSecondsNow() const {
  uint64_t elapsed = machine_.clock().now() - rtc_base_ticks_;
  return rtc_base_seconds_ + static_cast<int64_t>(elapsed / kPitHz);
}

void Bios::SetRtcSeconds(int64_t seconds) {
  rtc_base_seconds_ = seconds;
  rtc_base_ticks_ = machine_.clock().now();
}

DateTime Bios::ReadRealTimeClock() const {
  return FromSeconds(RtcSecondsNow());
}

void Bios::SetTimeOfDay(const DateTime& local) {
  SetRtcSeconds(ToSeconds(local));
  uint64_t second_of_day = uint64_t(local.hour) * 3600 + local.minute * 60 + local.second;
  uint64_t ticks = second_of_day * kPitHz / 65536;
  if (ticks >= bda::kTicksPerDay) ticks = bda::kTicksPerDay - 1;
  memory_.Write32(bda::At(bda::kTickCount), static_cast<uint32_t>(ticks));
  memory_.Write8(bda::At(bda::kMidnightFlag), 0);
}

void Bios::TimerTick(Regs& regs) {
  uint32_t ticks = memory_.Read32(bda::At(bda::kTickCount)) + 1;
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    memory_.Write8(bda::At(bda::kMidnightFlag), 1);
  }
  memory_.Write32(bda::At(bda::kTickCount), ticks);
  // The user timer hook runs before the end of interrupt, as on the PC: no second tick can
  // interrupt it.
  Regs hook = regs;
  RunResult result = machine_.Int(0x1C, hook);
  if (!result.ok() && result.status != RunStatus::kTerminated)
    std::fprintf(stderr, "kesto: the timer hook (int 1Ch) failed: %s\n", result.message.c_str());
  EndOfInterrupt();
}

void Bios::TimeService(Regs& regs) {
  switch (regs.ah()) {
    case 0x00: {  // read the tick count; AL says whether midnight passed since the last read
      // Reading the time changes nothing: a program that keeps reading it is waiting.
      machine_.Poll();
      machine_.NoteIdlePoll();
      uint32_t ticks = memory_.Read32(bda::At(bda::kTickCount));
      regs.set_cx(static_cast<uint16_t>(ticks >> 16));
      regs.set_dx(static_cast<uint16_t>(ticks));
      const uint8_t midnight = memory_.Read8(bda::At(bda::kMidnightFlag));
      regs.set_al(midnight);
      // The data area is written only when the flag changes, so a polling loop leaves its
      // page untouched.
      if (midnight != 0) memory_.Write8(bda::At(bda::kMidnightFlag), 0);
      return;
    }
    case 0x01:  // set the tick count
      memory_.Write32(bda::At(bda::kTickCount), uint32_t{regs.cx()} << 16 | regs.dx());
      memory_.Write8(bda::At(bda::kMidnightFlag), 0);
      return;
    case 0x02: {  // real-time clock time, BCD
      DateTime t = ReadRealTimeClock();
      regs.set_ch(ToBcd(t.hour));
      regs.set_cl(ToBcd(t.minute));
      regs.set_dh(ToBcd(t.second));
      regs.set_dl(0);  // no daylight saving
      regs.set_carry(false);
      return;
    }
    case 0x03: {  // set the real-time clock time
      DateTime t = ReadRealTimeClock();
      t.hour = FromBcd(regs.ch()) % 24;
      t.minute = FromBcd(regs.cl()) % 60;
      t.second = FromBcd(regs.dh()) % 60;
      SetRtcSeconds(ToSeconds(t));
      regs.set_carry(false);
      return;
    }
    case 0x04: {  // real-time clock date, BCD
      DateTime t = ReadRealTimeClock();
      regs.set_ch(ToBcd(t.year / 100));
      regs.set_cl(ToBcd(t.year % 100));
      regs.set_dh(ToBcd(t.month));
      regs.set_dl(ToBcd(t.day));
      regs.set_carry(false);
      return;
    }
    case 0x05: {  // set the real-time clock date
      DateTime t = ReadRealTimeClock();
      int month = FromBcd(regs.dh());
      int day = FromBcd(regs.dl());
      if (month < 1 || month > 12 || day < 1 || day > 31) {
        regs.set_carry(true);
        return;
      }
      t.year = FromBcd(regs.ch()) * 100 + FromBcd(regs.cl());
      t.month = month;
      t.day = day;
      SetRtcSeconds(ToSeconds(t));
      regs.set_carry(false);
      return;
    }
    default:  // alarms and the rest: not available
      ReportUnsupported(0x1A, regs.ah());
      regs.set_carry(true);
      return;
  }
}

}  // namespace pc::bios
