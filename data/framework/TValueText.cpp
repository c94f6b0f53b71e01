/*
 * Parses trimmed text into integers, doubles, booleans, times and date-times, each returning false
 * when the text is not such a value. The field classes call these when a stored text is read as
 * another type.
 */
#include "data/framework/TValueText.h"

#include <QStringList>
#include <cmath>

namespace kura {

bool TValueText::ParseInteger(const QString& text, qint64& value) {
  bool ok = false;
  value = text.trimmed().toLongLong(&ok);
  return ok;
}

bool TValueText::ParseFloat(const QString& text, const QLocale& locale, double& value) {
  const QString t = text.trimmed();
  bool ok = false;
  // The C locale is tried first, so "1.5" reads the same in every locale. Only if it fails is the
  // given locale used.
  value = QLocale::c().toDouble(t, &ok);
  if (!ok) value = locale.toDouble(t, &ok);
  // Infinities and not-a-number are refused even when the text parses.
  return ok && std::isfinite(value);
}

bool TValueText::ParseBoolean(const QString& text, bool& value) {
  const QString t = text.trimmed().toLower();
  // After lowering the case, "YES", "True" and "1" all read as true. Any other word fails.
  if (t == "true" || t == "yes" || t == "1") {
    value = true;
  } else if (t == "false" || t == "no" || t == "0") {
    value = false;
  } else {
    return false;
  }
  return true;
}

bool TValueText::ParseTime(const QString& text, QTime& value) {
  // The most detailed format is tried first. "12:30" fails the two longer formats and matches
  // "H:mm".
  for (const char* format : {"H:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
    value = QTime::fromString(text.trimmed(), QString::fromLatin1(format));
    if (value.isValid()) return true;
  }
  return false;
}

bool TValueText::ParseDateTime(const QString& text, const QLocale& locale, QDateTime& value) {
  const QString t = text.trimmed();
  const QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // At most a date and a time separated by spaces: "2020-1-2 10:00 x" has three parts and is
  // refused.
  if (parts.isEmpty() || parts.size() > 2) return false;
  QDate date;
  for (const char* format : {"yyyy/M/d", "yyyy-M-d"}) {
    date = QDate::fromString(parts.at(0), QString::fromLatin1(format));
    if (date.isValid()) break;
  }
  if (!date.isValid()) date = locale.toDate(parts.at(0), QLocale::ShortFormat);
  if (!date.isValid()) {
    // When the first part is no date in any accepted form, the whole trimmed text is tried as ISO
    // 8601, which takes a date and time joined by 'T'.
    value = QDateTime::fromString(t, Qt::ISODateWithMs);
    return value.isValid();
  }
  // A date without a time stands at midnight. A time part that does not parse fails the whole
  // text.
  QTime time(0, 0);
  if (parts.size() == 2 && !ParseTime(parts.at(1), time)) return false;
  value = QDateTime(date, time);
  return true;
}

}  // namespace kura
