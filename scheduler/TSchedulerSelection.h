// TSchedulerSelection: the selected days and the selected time range.
//
// The selected days are what the views show and what the date navigator
// highlights; they are kept sorted and without duplicates, and never empty
// once anything was selected. Selecting as weeks widens every day to its
// whole week (by the start of week). A selection is capped at kMaxDays days
// (six weeks) counted from its first day, so that a runaway drag in the
// navigator cannot ask a view for hundreds of columns.
//
// The time range is independent: a range of wall-clock time (half-open),
// flagged when it was made in an all-day area.
#pragma once

#include <QDateTime>
#include <QList>

#include "scheduler/TSchedulerOptions.h"

class TSchedulerSelection {
 public:
  static constexpr int kMaxDays = 42;

  void SelectDays(QList<QDate> days, TSchedulerSelectKind kind, Qt::DayOfWeek weekStart);
  // The work days of the week containing date; the date alone when the week
  // has no work day.
  void SelectWorkDays(QDate date, unsigned workDays, Qt::DayOfWeek weekStart);
  void SelectRange(QDate first, QDate last, TSchedulerSelectKind kind, Qt::DayOfWeek weekStart);

  const QList<QDate>& Days() const { return FDays; }
  TSchedulerSelectKind Kind() const { return FKind; }
  QDate First() const { return FDays.isEmpty() ? QDate() : FDays.first(); }
  QDate Last() const { return FDays.isEmpty() ? QDate() : FDays.last(); }
  bool Contains(QDate d) const;
  bool IsContiguous() const;

  void SetTimeRange(const QDateTime& start, const QDateTime& finish, bool allDay);
  void ClearTimeRange();
  QDateTime TimeStart() const { return FTimeStart; }
  QDateTime TimeFinish() const { return FTimeFinish; }
  bool TimeRangeAllDay() const { return FTimeAllDay; }
  bool HasTimeRange() const { return FTimeStart.isValid() && FTimeFinish > FTimeStart; }

 private:
  QList<QDate> FDays;
  TSchedulerSelectKind FKind = TSchedulerSelectKind::Days;
  QDateTime FTimeStart;
  QDateTime FTimeFinish;
  bool FTimeAllDay = false;
};
