/*
 * Keeps one name per date in a date-ordered map and emits Changed after edits; Add always emits,
 * while Remove and Clear emit only when something was removed.
 */
#include "scheduler/TSchedulerHolidays.h"

void TSchedulerHolidays::Add(QDate date, const QString& name) {
  if (!date.isValid()) return;
  FItems.insert(date, name);
  emit Changed();
}

void TSchedulerHolidays::Remove(QDate date) {
  if (FItems.remove(date) > 0) emit Changed();
}

void TSchedulerHolidays::Clear() {
  if (FItems.isEmpty()) return;
  FItems.clear();
  emit Changed();
}

QList<TSchedulerHolidays::TItem> TSchedulerHolidays::Items() const {
  QList<TItem> items;
  for (auto it = FItems.cbegin(); it != FItems.cend(); ++it) items.append({it.key(), it.value()});
  return items;
}
