// TSchedulerDates: calendar arithmetic and the date texts of the control.
//
// Weekday names are always the Japanese one-character names
// (日 月 火 水 木 金 土), whatever the system locale, because every caption
// of the program is Japanese.
#pragma once

#include <QDate>
#include <QString>
#include <Qt>

class TSchedulerDates {
 public:
  // The first day of the week containing date, weeks starting on weekStart.
  static QDate WeekStart(QDate date, Qt::DayOfWeek weekStart);
  // Column 0..6 of date in a week starting on weekStart.
  static int WeekColumn(QDate date, Qt::DayOfWeek weekStart);
  static QString WeekdayName(int dayOfWeek);  // 1 = Monday .. 7 = Sunday
  static QString WeekdayName(QDate date) { return WeekdayName(date.dayOfWeek()); }
  // "yyyy年m月d日(aaa)"
  static QString LongDate(QDate date);
  // "yyyy/mm/dd (aaa)"
  static QString ShortDate(QDate date);
  // "m月d日(aaa)", the day header of the views.
  static QString DayHeader(QDate date);
  static QString MonthTitle(QDate date);  // "yyyy年m月"
  static bool IsWeekend(QDate date) { return date.dayOfWeek() >= Qt::Saturday; }
};
