// TDateTimeConv: the engine's date-time number and Qt's date types.
//
// A date-time number (TDateTime) counts days from 1899-12-30 00:00; the
// fraction is the time of day. For days before that date the integer part
// is negative and the fraction still counts forwards from midnight, so
// -1.25 is 1899-12-29 06:00.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace kura {

using TDateTime = double;

class TDateTimeConv {
 public:
  static QDate BaseDate() { return QDate(1899, 12, 30); }
  static TDateTime FromDateTime(const QDateTime& value);
  static TDateTime FromDate(const QDate& value);
  static TDateTime FromTime(const QTime& value);
  // Rounds to the millisecond; an invalid or out-of-range number gives an
  // invalid QDateTime.
  static QDateTime ToDateTime(TDateTime value);
  // QDateTime(date, time) in local time, without a look at the zone file
  // for each value (TLocalZone) and, on days without a change of offset,
  // without a local-to-UTC search per value (TLocalDayOffsets).
  static QDateTime LocalDateTime(const QDate& date, const QTime& time);
};

}  // namespace kura
