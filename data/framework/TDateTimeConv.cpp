/*
 * Converts between the day-count number and Qt dates. The integer part is whole days from
 * BaseDate, and the fraction is the time of day as a share of 86,400,000 ms.
 */
#include "data/framework/TDateTimeConv.h"

#include <cmath>

#include "data/framework/TLocalDayOffsets.h"
#include "data/framework/TLocalZone.h"

namespace kura {

namespace {
constexpr double kMsPerDay = 86400000.0;
}

TDateTime TDateTimeConv::FromDate(const QDate& value) {
  return static_cast<double>(BaseDate().daysTo(value));
}

TDateTime TDateTimeConv::FromTime(const QTime& value) {
  return value.msecsSinceStartOfDay() / kMsPerDay;
}

TDateTime TDateTimeConv::FromDateTime(const QDateTime& value) {
  const double days = FromDate(value.date());
  const double fraction = FromTime(value.time());
  // Before the base date the fraction is subtracted: days -1 and 06:00 (0.25) give -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

QDateTime TDateTimeConv::ToDateTime(TDateTime value) {
  // Rejects NaN, infinity and magnitudes beyond about 8,200 years, which keeps llround and addDays
  // in range.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return {};
  double days = std::trunc(value);
  qint64 ms = std::llround(std::fabs(value - days) * kMsPerDay);
  // Rounding can reach a full day, e.g. 0.9999999999 of a day gives 86,400,000 ms; that carries
  // into the next day, away from zero for negative numbers.
  if (ms >= static_cast<qint64>(kMsPerDay)) {
    ms -= static_cast<qint64>(kMsPerDay);
    days += value < 0 ? -1 : 1;
  }
  const QDate date = BaseDate().addDays(static_cast<qint64>(days));
  return LocalDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDateTime TDateTimeConv::LocalDateTime(const QDate& date, const QTime& time) {
  TLocalZone& zone = TLocalZone::System();
  zone.Pin();
  return TLocalDayOffsets::ThisThread().Local(date, time, zone.Generation());
}

}  // namespace kura
