/*
 * Calendar arithmetic and date captions: week start and column come from a modulo over Qt's
 * weekday numbers 1 to 7, and every caption appends the weekday name.
 */
#include "scheduler/TSchedulerDates.h"

QDate TSchedulerDates::WeekStart(QDate date, Qt::DayOfWeek weekStart) {
  return date.addDays(-WeekColumn(date, weekStart));
}

int TSchedulerDates::WeekColumn(QDate date, Qt::DayOfWeek weekStart) {
  // Adding 7 keeps the difference non-negative before the modulo: a Sunday (7) with weeks from
  // Monday (1) gives (7-1+7)%7 = 6, and a Monday with weeks from Sunday gives (1-7+7)%7 = 1.
  return (date.dayOfWeek() - static_cast<int>(weekStart) + 7) % 7;
}

QString TSchedulerDates::WeekdayName(int dayOfWeek) {
  static const char16_t* const kNames[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
  // The double modulo maps 7 (Sunday) to index 0 and keeps any other integer, negative ones
  // included, inside the seven entries.
  return QString::fromUtf16(kNames[((dayOfWeek % 7) + 7) % 7]);
}

QString TSchedulerDates::LongDate(QDate date) {
  return QStringLiteral("%1年%2月%3日(%4)")
      .arg(date.year())
      .arg(date.month())
      .arg(date.day())
      .arg(WeekdayName(date));
}

QString TSchedulerDates::ShortDate(QDate date) {
  return QStringLiteral("%1/%2/%3 (%4)")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(WeekdayName(date));
}

QString TSchedulerDates::DayHeader(QDate date) {
  return QStringLiteral("%1月%2日(%3)").arg(date.month()).arg(date.day()).arg(WeekdayName(date));
}

QString TSchedulerDates::MonthTitle(QDate date) {
  return QStringLiteral("%1年%2月").arg(date.year()).arg(date.month());
}
