// TDisplayFormat: the display and edit formats of fields.
//
// Date-time formats use the classic tokens, case-insensitive:
//   yy yyyy       year (2 or 4 digits)
//   m mm          month (a token directly after an hour token means minutes)
//   mmm mmmm      short / long month name
//   d dd          day;  ddd dddd  short / long day name
//   aaa aaaa      short / long weekday name of the locale (日, 日曜日)
//   h hh n nn s ss z zzz   hour, minute, second, millisecond
//   'text' "text" literal text; any other character is copied.
// Number formats: up to three sections "positive;negative;zero". In a
// section, 0 is a digit always shown, # a digit shown when significant, "."
// the decimal point, "," anywhere in the integer part turns on grouping;
// text before the first and after the last placeholder is copied (quotes
// allowed). The locale supplies the decimal and group separators.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kura {

class TDisplayFormat {
 public:
  static QString FormatDateTime(const QString& format, const QDateTime& value,
                                const QLocale& locale = QLocale());
  static QString FormatFloat(const QString& format, double value,
                             const QLocale& locale = QLocale());

 private:
  static QString FormatSection(const QString& section, double value, const QLocale& locale);
};

}  // namespace kura
