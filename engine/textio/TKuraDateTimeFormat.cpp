#include "engine/textio/TKuraDateTimeFormat.h"

#include <cctype>
#include <vector>

#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

char Upper(char c) {
  return char(std::toupper(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(text[pos + i]) != Upper(word[i])) return false;
  }
  return true;
}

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

}  // namespace

TKuraDateTimeFormat::TKuraDateTimeFormat(std::string dateFormat, std::string timeFormat)
    : FDateFormat(std::move(dateFormat)),
      FTimeFormat(std::move(timeFormat)),
      FCurrentYear(KuraDecodeDate(KuraToday()).Year) {}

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
  return FormatDate(day) + " " + FormatTime(msecs);
}

bool TKuraDateTimeFormat::ParseDate(std::string_view text, int32_t& dayNumber) const {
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
  if (order.size() != 3 || parts.size() != 3) return false;
  TKuraDate date;
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    if (!ReadNumber(parts[i], value)) return false;
    if (order[i] == 'D') date.Day = value;
    if (order[i] == 'M') date.Month = value;
    if (order[i] != 'Y') continue;
    date.Year = value;
    if (KuraTrimBlanks(parts[i]).size() <= 2) {
      const int low = FCurrentYear - 50;
      date.Year = low - low % 100 + value;
      if (date.Year < low) date.Year += 100;
    }
  }
  return KuraTryEncodeDate(date, dayNumber);
}

bool TKuraDateTimeFormat::ParseTime(std::string_view text, int32_t& msecs) const {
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
  std::vector<std::string_view> parts = Split(KuraTrimBlanks(text), separator);
  const std::vector<std::string_view> last = Split(parts.back(), '.');
  parts.pop_back();
  parts.insert(parts.end(), last.begin(), last.end());
  if (parts.size() > order.size()) return false;
  TKuraTime time;
  bool pm = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part(parts[i]);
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
