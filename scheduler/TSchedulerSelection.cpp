/*
 * Keeps the day selection and a separate time range. SelectWorkDays and SelectRange each build a
 * day list and pass it to SelectDays, so every selection gets the same treatment: invalid dates
 * dropped, weeks widened, sorted, de-duplicated and capped at kMaxDays from the first day. The
 * time range is stored with its ends put in order.
 */
#include "scheduler/TSchedulerSelection.h"

#include <algorithm>

#include "scheduler/TSchedulerDates.h"

void TSchedulerSelection::SelectDays(QList<QDate> days, TSchedulerSelectKind kind,
                                     Qt::DayOfWeek weekStart) {
  // Invalid dates are removed first. If none are left, the previous selection stays.
  days.removeIf([](QDate d) { return !d.isValid(); });
  if (days.isEmpty()) return;  // keep the previous selection rather than show nothing
  if (kind == TSchedulerSelectKind::Weeks) {
    QList<QDate> weeks;
    for (QDate d : days) {
      const QDate first = TSchedulerDates::WeekStart(d, weekStart);
      // Overlapping weeks add duplicate days, which the sort and unique below remove.
      for (int i = 0; i < 7; ++i) weeks.append(first.addDays(i));
    }
    days = weeks;
  }
  std::sort(days.begin(), days.end());
  // Sorted, unique days are what Contains' binary search and First/Last rely on.
  days.erase(std::unique(days.begin(), days.end()), days.end());
  // The cap is counted from the first day: days on or after first + 42 are dropped, so seven
  // selected weeks keep only six.
  const QDate limit = days.first().addDays(kMaxDays);
  days.removeIf([limit](QDate d) { return d >= limit; });
  FDays = days;
  FKind = kind;
}

void TSchedulerSelection::SelectWorkDays(QDate date, unsigned workDays, Qt::DayOfWeek weekStart) {
  const QDate first = TSchedulerDates::WeekStart(date, weekStart);
  QList<QDate> days;
  for (int i = 0; i < 7; ++i) {
    const QDate d = first.addDays(i);
    // The bit numbering matches TSchedulerViewOptions: Sunday (7 % 7) is bit 0.
    if ((workDays >> (d.dayOfWeek() % 7)) & 1u) days.append(d);
  }
  if (days.isEmpty()) days.append(date);
  SelectDays(days, TSchedulerSelectKind::Days, weekStart);
}

void TSchedulerSelection::SelectRange(QDate first, QDate last, TSchedulerSelectKind kind,
                                      Qt::DayOfWeek weekStart) {
  if (!first.isValid() || !last.isValid()) return;
  if (last < first) std::swap(first, last);
  // The range is capped before the list is built, so a huge range never makes a huge list: last
  // becomes first + 41, which is 42 days.
  if (first.daysTo(last) >= kMaxDays) last = first.addDays(kMaxDays - 1);
  QList<QDate> days;
  for (QDate d = first; d <= last; d = d.addDays(1)) days.append(d);
  SelectDays(days, kind, weekStart);
}

bool TSchedulerSelection::Contains(QDate d) const {
  return std::binary_search(FDays.begin(), FDays.end(), d);
}

bool TSchedulerSelection::IsContiguous() const {
  // The days are contiguous when the span equals count - 1, as with seven days spanning six.
  return !FDays.isEmpty() && FDays.first().daysTo(FDays.last()) == FDays.size() - 1;
}

void TSchedulerSelection::SetTimeRange(const QDateTime& start, const QDateTime& finish,
                                       bool allDay) {
  FTimeStart = std::min(start, finish);
  FTimeFinish = std::max(start, finish);
  FTimeAllDay = allDay;
}

void TSchedulerSelection::ClearTimeRange() {
  FTimeStart = FTimeFinish = QDateTime();
  FTimeAllDay = false;
}
