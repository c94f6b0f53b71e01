// TValueText: reading values from text, shared by the field classes.
//
// Text from users and from string fields is read leniently but never
// guessed: blanks at both ends are ignored; numbers are read in the C
// locale or else in the given locale (so "1,5" is read in a German locale
// only); dates accept "yyyy/MM/dd", "yyyy-MM-dd", the locale's short form
// and ISO 8601, each optionally followed by a time. Each parser returns
// false for text that is no such value.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kura {

class TValueText {
 public:
  static bool ParseInteger(const QString& text, qint64& value);
  static bool ParseFloat(const QString& text, const QLocale& locale, double& value);
  static bool ParseBoolean(const QString& text, bool& value);
  static bool ParseDateTime(const QString& text, const QLocale& locale, QDateTime& value);
  static bool ParseTime(const QString& text, QTime& value);
};

}  // namespace kura
