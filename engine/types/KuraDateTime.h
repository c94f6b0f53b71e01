// KuraDateTime: the engine's calendar arithmetic on the proleptic Gregorian
// calendar, and the bridge to TDateTime.
//
// Representations (all valid for 0001-01-01 .. 9999-12-31):
//
//   | Form        | Type    | Meaning                                        |
//   |-------------|---------|------------------------------------------------|
//   | day number  | int32   | 1 = 0001-01-01 (stored date, type 2)           |
//   | time        | int32   | milliseconds since midnight, 0..86399999       |
//   | timestamp   | double  | day number x 86400000 + milliseconds (type 11) |
//   | TDateTime   | double  | days since 1899-12-30, time as the fraction    |
//
// TDateTime = day number - 693594. A TDateTime before 1899-12-30 is negative
// and keeps its time of day as a positive fraction: -1.25 is 1899-12-29 06:00.
#pragma once

#include <cstdint>

namespace kura {

using TDateTime = double;

inline constexpr int32_t kKuraDateDelta = 693594;      // day number of 1899-12-30
inline constexpr int32_t kKuraMinDayNumber = 1;        // 0001-01-01
inline constexpr int32_t kKuraMaxDayNumber = 3652059;  // 9999-12-31
inline constexpr int32_t kKuraMSecsPerDay = 86400000;

struct TKuraDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

struct TKuraTime {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int MSecond = 0;
};

bool KuraIsLeapYear(int year);
int KuraDaysInMonth(int year, int month);

// False when the date is outside 0001-01-01..9999-12-31 or not a real date.
bool KuraTryEncodeDate(const TKuraDate& date, int32_t& dayNumber);
bool KuraIsValidDayNumber(int32_t dayNumber);
// dayNumber must be valid.
TKuraDate KuraDecodeDate(int32_t dayNumber);

bool KuraTryEncodeTime(const TKuraTime& time, int32_t& msecs);
TKuraTime KuraDecodeTime(int32_t msecs);

// 1 = Monday .. 7 = Sunday.
int KuraDayOfWeek(int32_t dayNumber);
// 1 = 1 January.
int KuraDayOfYear(int32_t dayNumber);
// ISO 8601 week number 1..53 (week 1 holds 4 January).
int KuraIsoWeek(int32_t dayNumber);

// Timestamp <-> (day number, milliseconds). Split returns false for a value
// outside the valid dates or not a whole number of milliseconds' worth.
double KuraMakeTimestamp(int32_t dayNumber, int32_t msecs);
bool KuraSplitTimestamp(double timestamp, int32_t& dayNumber, int32_t& msecs);

// TDateTime <-> timestamp; false outside the valid dates.
bool KuraDateTimeToTimestamp(TDateTime value, double& timestamp);
TDateTime KuraTimestampToDateTime(double timestamp);

// The local date and time now.
int32_t KuraToday();
int32_t KuraTimeOfDay();

}  // namespace kura
