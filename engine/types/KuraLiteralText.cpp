/*
 * Parses and formats the locale-independent texts of dates, times, timestamps, booleans, integers
 * and floats. Each parser trims blanks with KuraTrimBlanks and splits the text by hand with small
 * digit readers. It then hands the parts to the KuraDateTime encoders, which decide whether the
 * values form a valid date or time. Numbers go through std::from_chars and std::to_chars, so they
 * never depend on the C locale. The date and time formatters return an empty string for values
 * outside the valid range.
 */
#include "engine/types/KuraLiteralText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/types/KuraDateTime.h"

namespace kura {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A run of 1..9 decimal digits.
bool ParseSmall(std::string_view text, int& value) {
  // At most nine digits keep the value below 10^9, so the int cannot overflow; an empty part, a
  // sign or a blank fails.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

char Upper(char c) {
  // Only ASCII letters change; bytes outside 'a'..'z', including UTF-8 bytes, pass unchanged.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Removes the first "AM" or "PM" (any case); meridiem 0 none, 1 AM, 2 PM.
std::string StripMeridiem(std::string_view text, int& meridiem) {
  meridiem = 0;
  std::string s(text);
  // Only the first letter pair is removed, wherever it stands: "10:30 pm" becomes "10:30 " with
  // meridiem 2, and the blank is trimmed later.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const char a = Upper(s[i]);
    if ((a == 'A' || a == 'P') && Upper(s[i + 1]) == 'M') {
      meridiem = a == 'A' ? 1 : 2;
      s.erase(i, 2);
      break;
    }
  }
  return s;
}

// Reads 1..3 digits after the dot as milliseconds, padding on the right: "5" gives 500, "25" gives
// 250, "123" gives 123; a fourth digit fails instead of rounding.
bool ParseFraction(std::string_view text, int& msecs) {
  if (text.empty() || text.size() > 3) return false;
  msecs = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (i < text.size() && !IsDigit(text[i])) return false;
    msecs = msecs * 10 + (i < text.size() ? text[i] - '0' : 0);
  }
  return true;
}

std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

std::string_view KuraTrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool KuraParseDate(std::string_view text, int32_t& dayNumber) {
  text = KuraTrimBlanks(text);
  const size_t a = text.find('-');
  const size_t b = a == std::string_view::npos ? a : text.find('-', a + 1);
  // Both '-' separators must exist; a leading minus leaves the year part empty, so negative years
  // fail in ParseSmall.
  if (b == std::string_view::npos) return false;
  TKuraDate d;
  // Month and day ranges are not checked here; KuraTryEncodeDate decides whether the three numbers
  // form a valid date, so "2010-1-5" is accepted.
  return ParseSmall(text.substr(0, a), d.Year) &&
         ParseSmall(text.substr(a + 1, b - a - 1), d.Month) &&
         ParseSmall(text.substr(b + 1), d.Day) && KuraTryEncodeDate(d, dayNumber);
}

bool KuraParseTime(std::string_view text, int32_t& msecs) {
  int meridiem = 0;
  // The meridiem is removed before trimming, so a blank left in front of it is trimmed too.
  const std::string stripped = StripMeridiem(text, meridiem);
  std::string_view s = KuraTrimBlanks(stripped);
  TKuraTime t;
  const size_t c1 = s.find(':');
  // An hour followed by ':' is required; "12" alone fails.
  if (c1 == std::string_view::npos || !ParseSmall(s.substr(0, c1), t.Hour)) return false;
  std::string_view rest = s.substr(c1 + 1);
  const size_t c2 = rest.find(':');
  // Without a second ':' c2 is npos and substr takes the rest as minutes, so "10:30" sets only
  // hour and minute and the other fields keep their TKuraTime initial values.
  if (!ParseSmall(rest.substr(0, c2), t.Minute)) return false;
  if (c2 != std::string_view::npos) {
    std::string_view sec = rest.substr(c2 + 1);
    const size_t dot = sec.find('.');
    if (!ParseSmall(sec.substr(0, dot), t.Second)) return false;
    if (dot != std::string_view::npos && !ParseFraction(sec.substr(dot + 1), t.MSecond)) {
      return false;
    }
  }
  if (meridiem != 0) {
    // Examples: "12:15 AM" gives hour 0, "1:05 PM" gives 13, "12:00 PM" stays 12; an hour above 12
    // with a meridiem fails.
    if (t.Hour > 12) return false;
    if (meridiem == 1 && t.Hour == 12) t.Hour = 0;
    if (meridiem == 2 && t.Hour != 12) t.Hour += 12;
  }
  return KuraTryEncodeTime(t, msecs);
}

bool KuraParseTimestamp(std::string_view text, double& timestamp) {
  text = KuraTrimBlanks(text);
  // A time without a date lands on the day kKuraDateDelta.
  int32_t day = kKuraDateDelta;
  int32_t ms = 0;
  const size_t blank = text.find(' ');
  const std::string_view first = text.substr(0, blank);
  // The first blank-separated word is tried as a date only when it has no ':', so "10:30 PM" never
  // reaches KuraParseDate.
  if (first.find(':') == std::string_view::npos && KuraParseDate(first, day)) {
    // A date alone keeps ms at 0 (midnight); any text after the blank must be a whole time.
    if (blank != std::string_view::npos && !KuraParseTime(text.substr(blank + 1), ms)) {
      return false;
    }
  } else if (text.find(':') == std::string_view::npos || !KuraParseTime(text, ms)) {
    return false;
  }
  timestamp = KuraMakeTimestamp(day, ms);
  return true;
}

bool KuraParseBoolean(std::string_view text, bool& value) {
  text = KuraTrimBlanks(text);
  std::string upper;
  // Upper-casing lets "true", "True" and " TRUE " all match.
  for (char c : text) upper += Upper(c);
  if (upper == "TRUE" || upper == "FALSE") {
    value = upper == "TRUE";
    return true;
  }
  return false;
}

bool KuraParseInteger(std::string_view text, int64_t& value) {
  text = KuraTrimBlanks(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // std::from_chars accepts '-' but not '+' for integers, so one '+' is dropped here and "++5" or
  // "+-5" fails; out-of-range text fails through result_out_of_range.
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12abc" fails.
  return ec == std::errc() && end == text.data() + text.size();
}

bool KuraParseFloat(std::string_view text, double& value) {
  text = KuraTrimBlanks(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // The first character must be a digit, '.' or an unsigned '-', which keeps from_chars from
  // reading "inf" or "nan"; "-inf" and "-nan" pass here but fail isfinite below.
  if (text.empty() ||
      !(IsDigit(text.front()) || text.front() == '.' || (!plus && text.front() == '-'))) {
    return false;
  }
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string KuraFormatDate(int32_t dayNumber) {
  if (!KuraIsValidDayNumber(dayNumber)) return {};
  const TKuraDate d = KuraDecodeDate(dayNumber);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return b;
}

std::string KuraFormatTime(int32_t msecs) {
  // Valid range is 0..kKuraMSecsPerDay - 1. Example: 45296500 gives "12:34:56.500" and 45296000
  // gives "12:34:56".
  if (msecs < 0 || msecs >= kKuraMSecsPerDay) return {};
  const TKuraTime t = KuraDecodeTime(msecs);
  std::string s = TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
  if (t.MSecond != 0) {
    char b[8];
    std::snprintf(b, sizeof b, ".%03d", t.MSecond);
    s += b;
  }
  return s;
}

std::string KuraFormatTimestamp(double timestamp) {
  int32_t day = 0;
  int32_t ms = 0;
  // Empty when the timestamp cannot be split into a day and milliseconds.
  if (!KuraSplitTimestamp(timestamp, day, ms)) return {};
  return KuraFormatDate(day) + " " + KuraFormatTime(ms);
}

std::string KuraFormatBoolean(bool value) {
  return value ? "TRUE" : "FALSE";
}

std::string KuraFormatFloat(double value) {
  char b[64];
  // Shortest text that reads back exactly: 0.1 gives "0.1" and 1e20 gives "1e+20"; empty on a
  // to_chars error.
  const auto [end, ec] = std::to_chars(b, b + sizeof b, value);
  return ec == std::errc() ? std::string(b, end) : std::string();
}

}  // namespace kura
