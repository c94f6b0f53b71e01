/*
 * Converts between calendar dates, times of day, day numbers, timestamps and TDateTime values
 * using integer era arithmetic. DaysFromCivil and CivilFromDays map dates to and from days since
 * 1970-01-01, and kEpochToDayNumber shifts that count so 0001-01-01 is day 1. Timestamps pack a
 * day number and milliseconds into one double, and TDateTime is offset by kKuraDateDelta. The
 * current date and time come from the local system clock.
 */
#include "engine/types/KuraDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace kura {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (eras of 400 years).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years start in March, so the leap day is the last day of a year. For 1970-01-01: y=1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

TKuraDate CivilFromDays(int64_t z) {
  z += 719468;
  // Subtracting 146096 first makes the era division round down for days before 0000-03-01.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so mp 10 and 11 are January and February of the next civil year;
  // hence the +1 to the year.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

// Day number 1 is 0001-01-01, which is day -719162 from 1970-01-01.
constexpr int64_t kEpochToDayNumber = 719163;

}  // namespace

bool KuraIsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int KuraDaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && KuraIsLeapYear(year) ? 1 : 0);
}

bool KuraTryEncodeDate(const TKuraDate& date, int32_t& dayNumber) {
  // Limiting years to 1..9999 bounds the result to 1..3652059. For example, 1970-01-01 encodes as
  // 0 + 719163.
  if (date.Year < 1 || date.Year > 9999 || date.Month < 1 || date.Month > 12) return false;
  if (date.Day < 1 || date.Day > KuraDaysInMonth(date.Year, date.Month)) return false;
  dayNumber =
      static_cast<int32_t>(DaysFromCivil(date.Year, date.Month, date.Day) + kEpochToDayNumber);
  return true;
}

bool KuraIsValidDayNumber(int32_t dayNumber) {
  return dayNumber >= kKuraMinDayNumber && dayNumber <= kKuraMaxDayNumber;
}

TKuraDate KuraDecodeDate(int32_t dayNumber) {
  return CivilFromDays(static_cast<int64_t>(dayNumber) - kEpochToDayNumber);
}

bool KuraTryEncodeTime(const TKuraTime& time, int32_t& msecs) {
  if (time.Hour < 0 || time.Hour > 23 || time.Minute < 0 || time.Minute > 59) return false;
  if (time.Second < 0 || time.Second > 59 || time.MSecond < 0 || time.MSecond > 999) return false;
  // 12:34:56.789 gives ((12*60+34)*60+56)*1000+789 = 45296789.
  msecs = ((time.Hour * 60 + time.Minute) * 60 + time.Second) * 1000 + time.MSecond;
  return true;
}

TKuraTime KuraDecodeTime(int32_t msecs) {
  TKuraTime t;
  // 45296789 decodes back to 12, 34, 56 and 789.
  t.MSecond = msecs % 1000;
  t.Second = msecs / 1000 % 60;
  t.Minute = msecs / 60000 % 60;
  t.Hour = msecs / 3600000;
  return t;
}

// Day 1 gives 1, day 7 gives 7 and day 8 gives 1 again.
int KuraDayOfWeek(int32_t dayNumber) {
  // 0001-01-01 was a Monday.
  return (dayNumber - 1) % 7 + 1;
}

int KuraDayOfYear(int32_t dayNumber) {
  const TKuraDate d = KuraDecodeDate(dayNumber);
  int32_t first = 0;
  KuraTryEncodeDate({d.Year, 1, 1}, first);
  return dayNumber - first + 1;
}

// For day 1, a Monday, the Thursday is day 4 in year 1, jan1 is 1, and (4-1)/7+1 gives week 1.
int KuraIsoWeek(int32_t dayNumber) {
  // The ISO year of a day is the year of the Thursday of its week.
  const int32_t thursday = dayNumber - KuraDayOfWeek(dayNumber) + 4;
  const int year = CivilFromDays(static_cast<int64_t>(thursday) - kEpochToDayNumber).Year;
  const int64_t jan1 = DaysFromCivil(year, 1, 1) + kEpochToDayNumber;
  return static_cast<int>((thursday - jan1) / 7 + 1);
}

double KuraMakeTimestamp(int32_t dayNumber, int32_t msecs) {
  return static_cast<double>(dayNumber) * kKuraMSecsPerDay + msecs;
}

bool KuraSplitTimestamp(double timestamp, int32_t& dayNumber, int32_t& msecs) {
  if (!std::isfinite(timestamp)) return false;
  // Rounds to the nearest millisecond before splitting. floor keeps the day division correct for
  // negative values.
  const double whole = std::floor(timestamp + 0.5);
  const double day = std::floor(whole / kKuraMSecsPerDay);
  if (day < kKuraMinDayNumber || day > kKuraMaxDayNumber) return false;
  dayNumber = static_cast<int32_t>(day);
  msecs = static_cast<int32_t>(whole - day * kKuraMSecsPerDay);
  return true;
}

bool KuraDateTimeToTimestamp(TDateTime value, double& timestamp) {
  if (!std::isfinite(value)) return false;
  const double day = std::trunc(value);
  // trunc and fabs follow the TDateTime rule for negative days: -1.25 gives day -1 and fraction
  // 0.25, which is day number 693593 at 21600000 ms.
  const double fraction = std::fabs(value - day);
  if (day + kKuraDateDelta < kKuraMinDayNumber || day + kKuraDateDelta > kKuraMaxDayNumber)
    return false;
  double ms = std::floor(fraction * kKuraMSecsPerDay + 0.5);
  // A fraction that rounds up to a full day is clamped to the last millisecond instead of rolling
  // into the next day.
  if (ms >= kKuraMSecsPerDay) ms = kKuraMSecsPerDay - 1;
  timestamp = (day + kKuraDateDelta) * kKuraMSecsPerDay + ms;
  return true;
}

TDateTime KuraTimestampToDateTime(double timestamp) {
  int32_t day = 0;
  int32_t ms = 0;
  if (!KuraSplitTimestamp(timestamp, day, ms)) return 0;
  const double d = static_cast<double>(day) - kKuraDateDelta;
  const double fraction = static_cast<double>(ms) / kKuraMSecsPerDay;
  // Mirrors the negative rule: day 693593 with 21600000 ms gives d = -1 and returns -1.25.
  return d < 0 ? d - fraction : d + fraction;
}

namespace {
std::tm LocalNow(int& msecs) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  msecs = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

int32_t KuraToday() {
  int ms = 0;
  const std::tm tm = LocalNow(ms);
  int32_t day = 0;
  KuraTryEncodeDate({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, day);
  return day;
}

int32_t KuraTimeOfDay() {
  int ms = 0;
  const std::tm tm = LocalNow(ms);
  int32_t result = 0;
  // A leap second reported as 60 becomes 59, which KuraTryEncodeTime accepts.
  KuraTryEncodeTime({tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, ms}, result);
  return result;
}

}  // namespace kura
