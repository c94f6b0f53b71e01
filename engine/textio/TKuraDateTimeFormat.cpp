/*
 * Formats and parses dates and times by format strings built from the codes d, m, y, h, n, s, z
 * and ampm. Parsing takes one of two routes. When the format uses a single separator character
 * between codes, the text is split on it and the parts are assigned in the codes' order. When
 * codes touch or several separators appear, Elements and ReadByPositions read the text element by
 * element. Two-digit years are placed in a century window based on the year captured at
 * construction.
 */
#include "engine/textio/TKuraDateTimeFormat.h"

#include <cctype>
#include <vector>

#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

// The cast to unsigned char keeps std::toupper defined for bytes above 127.
char Upper(char c) {
  return char(std::toupper(static_cast<unsigned char>(c)));
}

// A word that would run past the end of text never matches.
bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(text[pos + i]) != Upper(word[i])) return false;
  }
  return true;
}

// Pads with leading zeros but never truncates: Pad(7, 2) gives "07" and Pad(2024, 2) gives "2024".
std::string Pad(int value, size_t digits) {
  std::string text = std::to_string(value);
  return text.size() >= digits ? text : std::string(digits - text.size(), '0') + text;
}

bool HasAmPm(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (StartsWithNoCase(format, i, "ampm")) return true;
  }
  return false;
}

// A decimal number of 1 to 9 digits, blanks around it ignored.
bool ReadNumber(std::string_view text, int& value) {
  text = KuraTrimBlanks(text);
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A separator of 0 returns the whole text as one part. Empty text still gives one empty part, and
// adjacent separators give empty parts, so "a//b" yields "a", "", "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t at = separator == 0 ? std::string_view::npos : text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Removes an AM or PM designator from a time part; true when one was there.
bool TakeDesignator(std::string& part, bool& pm) {
  for (size_t i = 0; i + 1 < part.size(); ++i) {
    const char a = Upper(part[i]);
    if ((a == 'A' || a == 'P') && Upper(part[i + 1]) == 'M') {
      pm = a == 'P';
      part.erase(i, 2);
      return true;
    }
  }
  return false;
}

// --- Reading by the format's positions ---------------------------------
//
// The separator reading above needs one separator between the codes. A
// format whose codes touch ("hhnnss", "yyyymmdd") or that uses different
// separators ("yyyy年m月d日", "hh時nn分ss秒") is read element by element
// instead: literals must match, numbers are read as digits (exactly the
// code's width when it touches another code, else as many as there are),
// "ampm" reads AM or PM.

struct TElement {
  char Code = 0;  // 0: literal; d m y h n s z; 'a': ampm
  // How many times the code letter repeats, case-insensitively. For "ampm" it is 4.
  size_t Run = 0;
  std::string Literal;
};

// Runs of one letter form one element. Non-code runs merge into a single literal element, and an
// "a" not starting "ampm" is literal too. In a time format, or right after an hour element, m
// becomes n; literals do not reset this, so "hh:mm" reads minutes even in a date format.
std::vector<TElement> Elements(std::string_view format, bool time) {
  std::vector<TElement> out;
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    if (StartsWithNoCase(format, i, "ampm")) {
      out.push_back({'a', 4, {}});
      i += 4;
      continue;
    }
    char code = char(std::tolower(static_cast<unsigned char>(format[i])));
    size_t run = 1;
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == code) {
      ++run;
    }
    if (std::string_view("dmyhnsz").find(code) == std::string_view::npos) {
      if (out.empty() || out.back().Code != 0) out.push_back({});
      out.back().Literal.append(format.substr(i, run));
    } else {
      if (code == 'm' && (time || afterHour)) code = 'n';
      out.push_back({code, run, {}});
      afterHour = code == 'h';
    }
    i += run;
  }
  return out;
}

// Whether the separator reading cannot read this format's texts.
bool NeedsPositions(const std::vector<TElement>& elements) {
  std::string separators;
  for (size_t i = 0; i < elements.size(); ++i) {
    const TElement& e = elements[i];
    if (e.Code != 0) {
      const bool nextIsNumber =
          i + 1 < elements.size() && elements[i + 1].Code != 0 && elements[i + 1].Code != 'a';
      if (e.Code != 'a' && nextIsNumber) return true;  // two numbers touch
      continue;
    }
    const std::string_view literal = KuraTrimBlanks(e.Literal);
    const bool beforeMillis = i + 1 < elements.size() && elements[i + 1].Code == 'z';
    if (literal.empty() || (literal == "." && beforeMillis)) continue;
    if (literal.size() > 1) return true;
    if (separators.find(literal[0]) == std::string::npos) separators += literal[0];
  }
  return separators.size() > 1;
}

// Sets the fixed width of a code that touches another number: a y run of 1 or 2 reads 2 digits and
// a longer one 4, z reads 3, and every other code 2. So "yyyymmdd" reads 4, 2 and 2 digits.
size_t CodeWidth(const TElement& e) {
  if (e.Code == 'y') return e.Run <= 2 ? 2 : 4;
  if (e.Code == 'z') return 3;
  return 2;
}

struct TParts {
  int Year = 0, YearDigits = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MSecond = 0;
  bool Designator = false, Pm = false;
};

// A literal is matched character by character, case-insensitively. Blanks inside the literal are
// skipped, as are blanks in the text before each character. A number that touches another number
// must have exactly its code's width in digits; otherwise it takes up to 9 digits.
bool ReadElement(const std::vector<TElement>& elements, size_t i, std::string_view text,
                 size_t& pos, TParts& parts) {
  const TElement& e = elements[i];
  if (e.Code == 0) {
    for (char c : e.Literal) {
      if (c == ' ') continue;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      if (pos >= text.size() || Upper(text[pos]) != Upper(c)) return false;
      ++pos;
    }
    return true;
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (e.Code == 'a') {
    if (pos + 2 > text.size() || Upper(text[pos + 1]) != 'M') return false;
    if (Upper(text[pos]) != 'A' && Upper(text[pos]) != 'P') return false;
    parts.Designator = true;
    parts.Pm = Upper(text[pos]) == 'P';
    pos += 2;
    return true;
  }
  const auto isNumber = [&](size_t k) {
    return k < elements.size() && elements[k].Code != 0 && elements[k].Code != 'a';
  };
  const bool touching = isNumber(i + 1) || (i > 0 && isNumber(i - 1));
  const size_t most = touching ? CodeWidth(e) : 9;
  size_t digits = 0;
  int value = 0;
  while (digits < most && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos++] - '0');
    ++digits;
  }
  if (digits == 0 || (touching && digits != most)) return false;
  // The targets follow the order of "dmyhnsz", so the code's position there picks the field. The
  // code 'a' never reaches this point.
  int* target[] = {&parts.Day,    &parts.Month,  &parts.Year,   &parts.Hour,
                   &parts.Minute, &parts.Second, &parts.MSecond};
  *target[std::string_view("dmyhnsz").find(e.Code)] = value;
  // The digit count is kept so FullYear can tell "24" from "0024".
  if (e.Code == 'y') parts.YearDigits = int(digits);
  return true;
}

bool ReadByPositions(const std::vector<TElement>& elements, std::string_view text, TParts& parts) {
  text = KuraTrimBlanks(text);
  size_t pos = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!ReadElement(elements, i, text, pos, parts)) return false;
  }
  // Text left after the last element makes the parse fail.
  return pos == text.size();
}

}  // namespace

// The current year is read once, so an object kept across a year boundary keeps the old window.
TKuraDateTimeFormat::TKuraDateTimeFormat(std::string dateFormat, std::string timeFormat)
    : FDateFormat(std::move(dateFormat)),
      FTimeFormat(std::move(timeFormat)),
      FCurrentYear(KuraDecodeDate(KuraToday()).Year) {}

// A single code letter prints without padding and two or more pad to 2. yy prints the year modulo
// 100 and three or more y print 4 digits. z pads to 3 from zzz and is unpadded otherwise. Other
// characters are copied as they stand.
std::string TKuraDateTimeFormat::Format(std::string_view format, int32_t dayNumber, int32_t msecs) {
  const TKuraDate date = dayNumber > 0 ? KuraDecodeDate(dayNumber) : TKuraDate{};
  const TKuraTime time = KuraDecodeTime(msecs);
  const bool twelve = HasAmPm(format);
  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    if (StartsWithNoCase(format, i, "ampm")) {
      out += time.Hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    const char code = char(std::tolower(static_cast<unsigned char>(format[i])));
    size_t run = 1;
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == code) {
      ++run;
    }
    const size_t width = run >= 2 ? 2 : 1;
    // With ampm anywhere in the format, hour 0 prints as 12 and hour 15 as 3.
    const int hour = twelve ? (time.Hour % 12 == 0 ? 12 : time.Hour % 12) : time.Hour;
    switch (code) {
      case 'd':
        out += Pad(date.Day, width);
        break;
      case 'm':
        out += afterHour ? Pad(time.Minute, width) : Pad(date.Month, width);
        break;
      case 'y':
        out += run <= 2 ? Pad(date.Year % 100, 2) : Pad(date.Year, 4);
        break;
      case 'h':
        out += Pad(hour, width);
        break;
      case 'n':
        out += Pad(time.Minute, width);
        break;
      case 's':
        out += Pad(time.Second, width);
        break;
      case 'z':
        out += Pad(time.MSecond, run >= 3 ? 3 : 1);
        break;
      default:
        out.append(format.substr(i, run));
        break;
    }
    // Only a letter code resets the after-hour state, so in "hh:mm" the m follows the hour and
    // prints minutes.
    if (std::isalpha(static_cast<unsigned char>(code))) afterHour = code == 'h';
    i += run;
  }
  return out;
}

std::string TKuraDateTimeFormat::FormatDate(int32_t dayNumber) const {
  return Format(FDateFormat, dayNumber, 0);
}

std::string TKuraDateTimeFormat::FormatTime(int32_t msecs) const {
  return Format(FTimeFormat, 0, msecs);
}

std::string TKuraDateTimeFormat::FormatTimestamp(double timestamp) const {
  int32_t day = 0, msecs = 0;
  KuraSplitTimestamp(timestamp, day, msecs);
  // A single blank joins date and time, which is where ParseTimestamp splits them again.
  return FormatDate(day) + " " + FormatTime(msecs);
}

// More than two digits are taken as given. Otherwise the year falls within the 100 years starting
// 50 before the current year. With a current year of 2030 the window is 1980 to 2079, so 85 gives
// 1985 and 25 gives 2025.
int TKuraDateTimeFormat::FullYear(int value, size_t digits) const {
  if (digits > 2) return value;
  const int low = FCurrentYear - 50;
  const int year = low - low % 100 + value;
  return year < low ? year + 100 : year;
}

bool TKuraDateTimeFormat::ParseDate(std::string_view text, int32_t& dayNumber) const {
  const std::vector<TElement> elements = Elements(FDateFormat, false);
  if (NeedsPositions(elements)) {
    TParts parts;
    if (!ReadByPositions(elements, text, parts)) return false;
    const TKuraDate date{FullYear(parts.Year, size_t(parts.YearDigits)), parts.Month, parts.Day};
    return KuraTryEncodeDate(date, dayNumber);
  }
  // Order records the first appearance of D, M and Y. The separator is the first character that is
  // neither a code letter nor a blank. For "dd.mm.yyyy" this gives "DMY" and '.', and "3.4.24"
  // then reads day 3, month 4 and FullYear(24, 2).
  std::string order;
  char separator = 0;
  for (char c : FDateFormat) {
    const char u = Upper(c);
    if (u == 'D' || u == 'M' || u == 'Y') {
      if (order.find(u) == std::string::npos) order.push_back(u);
    } else if (u != ' ' && separator == 0) {
      separator = c;
    }
  }
  const std::vector<std::string_view> parts = Split(KuraTrimBlanks(text), separator);
  // Both three distinct date codes and exactly three text parts are required.
  if (order.size() != 3 || parts.size() != 3) return false;
  TKuraDate date;
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    if (!ReadNumber(parts[i], value)) return false;
    if (order[i] == 'D') date.Day = value;
    if (order[i] == 'M') date.Month = value;
    if (order[i] != 'Y') continue;
    // The year's digit count comes from the text, not the format, so "2024" entered under
    // "dd/mm/yy" is kept as 2024.
    date.Year = FullYear(value, KuraTrimBlanks(parts[i]).size());
  }
  return KuraTryEncodeDate(date, dayNumber);
}

bool TKuraDateTimeFormat::ParseTime(std::string_view text, int32_t& msecs) const {
  const std::vector<TElement> elements = Elements(FTimeFormat, true);
  if (NeedsPositions(elements)) {
    TParts parts;
    if (!ReadByPositions(elements, text, parts)) return false;
    TKuraTime time{parts.Hour, parts.Minute, parts.Second, parts.MSecond};
    // 12 PM stays 12, 12 AM becomes 0, and 1 PM becomes 13.
    if (parts.Designator && parts.Pm && time.Hour != 12) time.Hour += 12;
    if (parts.Designator && !parts.Pm && time.Hour == 12) time.Hour = 0;
    return KuraTryEncodeTime(time, msecs);
  }
  // M and N both mean minutes here. Each "am" or "pm" pair in the format sets twelve-hour reading
  // and is skipped over.
  std::string order;
  char separator = 0;
  bool twelve = false;
  for (size_t i = 0; i < FTimeFormat.size(); ++i) {
    const char u = Upper(FTimeFormat[i]);
    if ((u == 'A' || u == 'P') && i + 1 < FTimeFormat.size() && Upper(FTimeFormat[i + 1]) == 'M') {
      twelve = true;
      ++i;
    } else if (u == 'H' || u == 'M' || u == 'N' || u == 'S' || u == 'Z') {
      const char part = u == 'N' ? 'M' : u;
      if (order.find(part) == std::string::npos) order.push_back(part);
    } else if (u != ' ' && separator == 0) {
      separator = FTimeFormat[i];
    }
  }
  // Split always returns at least one part, so back() is valid even for empty text. The last part
  // is split again on '.', so "10:30:15.250" yields 10, 30, 15 and 250.
  std::vector<std::string_view> parts = Split(KuraTrimBlanks(text), separator);
  const std::vector<std::string_view> last = Split(parts.back(), '.');
  parts.pop_back();
  parts.insert(parts.end(), last.begin(), last.end());
  // Fewer parts than codes are allowed, and the missing fields keep TKuraTime's initial values.
  // More parts than codes fail.
  if (parts.size() > order.size()) return false;
  TKuraTime time;
  bool pm = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part(parts[i]);
    // A designator may sit in any part, and once PM is found it stays set for the whole time.
    if (twelve) TakeDesignator(part, pm);
    int value = 0;
    if (!ReadNumber(part, value)) return false;
    int* target = order[i] == 'H'   ? &time.Hour
                  : order[i] == 'M' ? &time.Minute
                  : order[i] == 'S' ? &time.Second
                                    : &time.MSecond;
    *target = value;
  }
  if (twelve && pm && time.Hour != 12) time.Hour += 12;
  if (twelve && !pm && time.Hour == 12) time.Hour = 0;
  return KuraTryEncodeTime(time, msecs);
}

bool TKuraDateTimeFormat::ParseTimestamp(std::string_view text, double& timestamp) const {
  text = KuraTrimBlanks(text);
  // The text is split at its first blank, so the date part must not contain a blank itself.
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return false;
  int32_t day = 0, msecs = 0;
  if (!ParseDate(text.substr(0, blank), day) || !ParseTime(text.substr(blank + 1), msecs)) {
    return false;
  }
  timestamp = KuraMakeTimestamp(day, msecs);
  return true;
}

}  // namespace kura
