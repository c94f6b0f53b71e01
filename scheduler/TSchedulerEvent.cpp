#include "scheduler/TSchedulerEvent.h"

bool TSchedulerEvent::IsLong() const {
  return IsAllDay() || FinishKey() - StartKey() >= kMsecsPerDay;
}

QDate TSchedulerEvent::LastDay() const {
  if (Finish <= Start) return Start.date();
  const QDateTime last = FromKey(FinishKey() - 1);
  return last.date();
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
