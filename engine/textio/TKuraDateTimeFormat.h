// TKuraDateTimeFormat: dates, times and timestamps in delimited text, by a
// user's format string.
//
// Writing: letter codes, without regard to case; everything else is copied.
//
//   | code        | writes                                               |
//   |-------------|------------------------------------------------------|
//   | d / dd      | day, at least 1 / 2 digits                           |
//   | m / mm      | month, or minutes when the last code was an hour     |
//   | yy / yyyy   | year, 2 / 4 digits (a run of 3 or more y is yyyy)    |
//   | h / hh      | hour (12-hour clock when the format has ampm)        |
//   | n / nn      | minutes                                              |
//   | s / ss      | seconds                                              |
//   | z / zzz     | milliseconds, at least 1 / 3 digits                  |
//   | ampm        | "AM" or "PM"                                         |
//
// Reading a date: the letters D, M and Y in the order of their first
// appearance give the order of the parts; the first other character (not a
// blank) is the separator. The text must cut into exactly three decimal
// parts. A year of at most two digits lies in the hundred years from the
// current year - 50 to the current year + 49.
//
// Reading a time: the letters H, M (or N, which the writer knows as
// minutes too), S and Z give the order; A or P followed
// by M is the am/pm designator and switches on 12-hour reading; the first
// other character is the separator. The text is cut at the separator and
// its last part also at "."; missing trailing parts are 0. In 12-hour
// reading a part holding "AM" or "PM" (any case) loses it; PM adds 12 to an
// hour other than 12, and hour 12 without PM is 0.
//
// Formats whose codes touch ("hhnnss", "yyyymmdd") or that separate them
// by different characters ("yyyy年m月d日", "hh時nn分ss秒") cannot be cut at
// one separator (the first would read "000001" as 1 hour, the second not
// at all): they are read by position instead. Each literal of the format
// must be there (blanks are free), a code next to another code reads
// exactly its width (yyyy 4, yy 2, zzz 3, others 2), any other code
// reads its digits, ampm reads AM or PM.
//
// Reading a timestamp: cut at the first blank into a date and a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kura {

class TKuraDateTimeFormat {
 public:
  TKuraDateTimeFormat(std::string dateFormat, std::string timeFormat);

  std::string FormatDate(int32_t dayNumber) const;
  std::string FormatTime(int32_t msecs) const;
  std::string FormatTimestamp(double timestamp) const;

  // False when the text does not read as a date, time or timestamp.
  bool ParseDate(std::string_view text, int32_t& dayNumber) const;
  bool ParseTime(std::string_view text, int32_t& msecs) const;
  bool ParseTimestamp(std::string_view text, double& timestamp) const;

  // The pivot for two-digit years (the current year by default).
  void SetCurrentYear(int year) { FCurrentYear = year; }

 private:
  static std::string Format(std::string_view format, int32_t dayNumber, int32_t msecs);
  // A year of at most two digits placed around the current year.
  int FullYear(int value, size_t digits) const;

  std::string FDateFormat;
  std::string FTimeFormat;
  int FCurrentYear;
};

}  // namespace kura
