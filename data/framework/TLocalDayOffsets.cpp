#include "data/framework/TLocalDayOffsets.h"

namespace kura {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kJulianDayOfEpoch = 2'440'588;  // 1970-01-01

}  // namespace

TLocalDayOffsets& TLocalDayOffsets::ThisThread() {
  thread_local TLocalDayOffsets offsets;
  return offsets;
}

// The offsets of the day's first and last millisecond, by Qt's own rule;
// a day with either end in a gap, or with two different ends, is not
// constant.
void TLocalDayOffsets::Measure(const QDate& date, TDay& day) {
  const QDateTime first(date, QTime(0, 0));
  const QDateTime last(date, QTime(23, 59, 59, 999));
  day.Constant = false;
  if (!first.isValid() || !last.isValid()) return;
  const qint64 localFirst = (date.toJulianDay() - kJulianDayOfEpoch) * kMsPerDay;
  const qint64 offsetFirst = localFirst - first.toMSecsSinceEpoch();
  const qint64 offsetLast = localFirst + kMsPerDay - 1 - last.toMSecsSinceEpoch();
  day.OffsetMs = offsetFirst;
  day.Constant = offsetFirst == offsetLast;
}

const TLocalDayOffsets::TDay& TLocalDayOffsets::DayOf(const QDate& date, uint64_t generation) {
  const qint64 julian = date.toJulianDay();
  TDay& day = FDays[static_cast<size_t>(julian) % kSlots];
  if (day.Known && day.JulianDay == julian && day.Generation == generation) return day;
  day.JulianDay = julian;
  day.Generation = generation;
  day.Known = true;
  Measure(date, day);
  return day;
}

QDateTime TLocalDayOffsets::Local(const QDate& date, const QTime& time, uint64_t generation) {
  if (!date.isValid() || !time.isValid() || date.toJulianDay() <= kJulianDayOfEpoch) {
    return QDateTime(date, time);
  }
  const TDay& day = DayOf(date, generation);
  if (day.Constant) {
    const qint64 local =
        (date.toJulianDay() - kJulianDayOfEpoch) * kMsPerDay + time.msecsSinceStartOfDay();
    QDateTime value = QDateTime::fromMSecsSinceEpoch(local - day.OffsetMs, Qt::LocalTime);
    if (value.date() == date && value.time() == time) return value;
    // The zone no longer gives the day this offset: measure it again.
    FDays[static_cast<size_t>(date.toJulianDay()) % kSlots].Known = false;
  }
  return QDateTime(date, time);
}

}  // namespace kura
