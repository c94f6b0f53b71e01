/*
 * Batches change notification for every storage. BeginUpdate/EndUpdate keep a nesting depth. Each
 * Notify call emits its per-event signal, then either emits Changed right away or, inside a batch,
 * marks it pending for the outermost EndUpdate. GenerateHolidayEvents runs its adds inside such a
 * batch, so one Changed covers them all.
 */
#include "scheduler/TSchedulerStorage.h"

#include "scheduler/TSchedulerHolidays.h"

void TSchedulerStorage::BeginUpdate() {
  ++FUpdateDepth;
}

void TSchedulerStorage::EndUpdate() {
  if (FUpdateDepth == 0) return;  // unbalanced call: ignore rather than underflow
  // Changed fires only at the outermost EndUpdate, and only if some change happened inside the
  // batch.
  if (--FUpdateDepth == 0 && FPending) {
    FPending = false;
    emit Changed();
  }
}

int TSchedulerStorage::GenerateHolidayEvents(const TSchedulerHolidays& holidays) {
  int added = 0;
  BeginUpdate();
  for (const TSchedulerHolidays::TItem& item : holidays.Items()) {
    const QDateTime from(item.Date, QTime(0, 0));
    const QDateTime to(item.Date.addDays(1), QTime(0, 0));
    bool present = false;
    // An all-day event with the holiday's name on its date counts as present, so calling this
    // again adds nothing twice.
    for (const TSchedulerEvent& e : EventsInRange(from, to))
      present = present || (e.IsAllDay() && e.Start.date() == item.Date && e.Caption == item.Name);
    if (present) continue;
    TSchedulerEvent e;
    e.Start = from;
    e.Finish = to;
    e.SetAllDay(true);
    e.Caption = item.Name;
    // AddEvent returns 0 for a refused event, which is not counted.
    if (AddEvent(e) != 0) ++added;
  }
  EndUpdate();
  return added;
}

void TSchedulerStorage::NotifyAdded(qint64 id) {
  emit EventAdded(id);
  NotifyAny();
}

void TSchedulerStorage::NotifyChanged(qint64 id) {
  emit EventChanged(id);
  NotifyAny();
}

void TSchedulerStorage::NotifyDeleted(qint64 id) {
  emit EventDeleted(id);
  NotifyAny();
}

void TSchedulerStorage::NotifyAny() {
  if (FUpdateDepth > 0)
    FPending = true;
  else
    emit Changed();
}
