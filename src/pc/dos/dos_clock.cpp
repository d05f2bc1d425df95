// The DOS date and time: the start date and time plus the machine clock's reading, moved by
// the set functions. Virtual time starts at a fixed moment, so runs are repeatable.
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

constexpr int64_t kHundredthsPerDay = 8'640'000;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  // The 153 formula gives the days before a month counted from March: June is 3, (459 + 2) / 5 =
  // 92. For 1994-06-01, era 4 and doe 143997 make the result 8917.
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe first, so that dividing by 365 gives the right year even on the
  // last day of a leap year.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool ValidDate(unsigned y, unsigned m, unsigned d) {
  // The month is checked before it indexes kDays below.
  if (y < 1980 || y > 2099 || m < 1 || m > 12 || d < 1) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

int64_t Dos::NowHundredths() const {
  int64_t start = DaysFromCivil(start_.year, start_.month, start_.day) * kHundredthsPerDay +
                  ((start_.hour * 60 + start_.minute) * 60 + start_.second) * 100 +
                  start_.hundredths;
  // Multiplies before dividing, so fractions of a second survive as hundredths.
  auto elapsed = static_cast<int64_t>(machine_.clock().now() * 100 / kPitHz);
  return start + elapsed + offset_hundredths_;
}

DateTime Dos::Now() const {
  int64_t now = NowHundredths();
  int64_t days = now / kHundredthsPerDay;
  int64_t in_day = now % kHundredthsPerDay;
  // Division truncates toward zero, so a moment before 1970 needs a borrow: -1 becomes day -1,
  // hundredth 8639999.
  if (in_day < 0) {
    in_day += kHundredthsPerDay;
    --days;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  DateTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint8_t>(m);
  t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(in_day / 360000);
  t.minute = static_cast<uint8_t>(in_day / 6000 % 60);
  t.second = static_cast<uint8_t>(in_day / 100 % 60);
  t.hundredths = static_cast<uint8_t>(in_day % 100);
  return t;
}

// Has to follow each change of start_ or offset_hundredths_, or the BIOS would go on showing the
// old time.
void Dos::SyncBiosClock() {
  DateTime now = Now();
  machine_.bios().SetTimeOfDay(
      bios::DateTime{now.year, now.month, now.day, now.hour, now.minute, now.second});
}

void Dos::ClockFunction(Regs& r) {
  DateTime now = Now();
  int64_t today = DaysFromCivil(now.year, now.month, now.day);
  switch (r.ah()) {
    case 0x2A: {
      r.set_cx(now.year);
      r.set_dh(now.month);
      r.set_dl(now.day);
      // Sunday is 0: day 8917 gives 8921 % 7 = 3, a Wednesday.
      int64_t weekday = (today + 4) % 7;  // 1970-01-01 was a Thursday
      r.set_al(static_cast<uint8_t>(weekday < 0 ? weekday + 7 : weekday));
      break;
    }
    case 0x2B:
      if (!ValidDate(r.cx(), r.dh(), r.dl())) {
        r.set_al(0xFF);
        break;
      }
      // Shifts by whole days, so the time of day is untouched.
      offset_hundredths_ += (DaysFromCivil(r.cx(), r.dh(), r.dl()) - today) * kHundredthsPerDay;
      SyncBiosClock();
      r.set_al(0);
      break;
    case 0x2C:
      r.set_ch(now.hour);
      r.set_cl(now.minute);
      r.set_dh(now.second);
      r.set_dl(now.hundredths);
      break;
    case 0x2D: {
      if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) {
        r.set_al(0xFF);
        break;
      }
      int64_t wanted = ((r.ch() * 60 + r.cl()) * 60 + r.dh()) * 100 + r.dl();
      int64_t current = ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
      // Both values lie within one day, so the date stays: going from 10:00 to 09:00 adds -360000.
      offset_hundredths_ += wanted - current;
      SyncBiosClock();
      r.set_al(0);
      break;
    }
  }
}

}  // namespace pc::dos
