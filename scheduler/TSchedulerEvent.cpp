#include "scheduler/TSchedulerEvent.h"

bool TSchedulerEvent::IsLong() const {
  return IsAllDay() || FinishKey() - StartKey() >= kMsecsPerDay;
}

// Plain arithmetic on the keys: building a QDateTime in local time asks
// the time-zone database, which is far too slow for a layout loop.
QDate TSchedulerEvent::LastDay() const {
  const qint64 s = StartKey(), f = FinishKey();
  if (f <= s) return Start.date();
  const qint64 last = f - 1;
  const qint64 day = last >= 0 ? last / kMsecsPerDay : -((-last + kMsecsPerDay - 1) / kMsecsPerDay);
  return QDate::fromJulianDay(day);
}

// Half-open overlap with [fromKey, toKey); a zero-length event counts when
// its instant lies inside the range.
bool TSchedulerEvent::Overlaps(qint64 fromKey, qint64 toKey) const {
  const qint64 s = StartKey();
  const qint64 f = std::max(FinishKey(), s + 1);
  return s < toKey && f > fromKey;
}

qint64 TSchedulerEvent::Key(const QDateTime& t) {
  if (!t.isValid()) return 0;
  return Key(t.date()) + t.time().msecsSinceStartOfDay();
}

QDateTime TSchedulerEvent::FromKey(qint64 key) {
  const qint64 day = key >= 0 ? key / kMsecsPerDay : -((-key + kMsecsPerDay - 1) / kMsecsPerDay);
  const int msecs = static_cast<int>(key - day * kMsecsPerDay);
  return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(msecs));
}
