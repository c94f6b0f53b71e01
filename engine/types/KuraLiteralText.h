// KuraLiteralText: the canonical constant texts of dates, times, timestamps,
// booleans and numbers, independent of the user's locale settings.
//
//   date       yyyy-mm-dd: three integers separated by '-' (2010-1-5 is
//              accepted); years 1..9999
//   time       hh:mm, hh:mm:ss or hh:mm:ss.fff; "AM" or "PM" anywhere,
//              any case, is removed first (12 AM is hour 0, PM adds 12
//              except to 12); the fraction is of a second (.5 = 500 ms)
//   timestamp  date, blank, time; a time alone (when the text has ':',
//              on 1899-12-30); or a date alone (midnight)
//   boolean    TRUE or FALSE, any case
//   numbers    '.' as decimal separator, optional sign, exponent for floats
//
// Leading and trailing blanks are ignored. Formatting writes yyyy-mm-dd,
// hh:mm:ss (with .fff when the milliseconds are not 0), the two joined by a
// blank, "TRUE"/"FALSE", and the shortest float text that reads back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kura {

bool KuraParseDate(std::string_view text, int32_t& dayNumber);
bool KuraParseTime(std::string_view text, int32_t& msecs);
bool KuraParseTimestamp(std::string_view text, double& timestamp);
bool KuraParseBoolean(std::string_view text, bool& value);
bool KuraParseInteger(std::string_view text, int64_t& value);
bool KuraParseFloat(std::string_view text, double& value);

std::string KuraFormatDate(int32_t dayNumber);
std::string KuraFormatTime(int32_t msecs);
std::string KuraFormatTimestamp(double timestamp);
std::string KuraFormatBoolean(bool value);
std::string KuraFormatFloat(double value);

std::string_view KuraTrimBlanks(std::string_view text);

}  // namespace kura
