// TLocalDayOffsets: local date-times built from a remembered UTC offset of
// their day instead of a full local-to-UTC conversion per value.
//
// Turning a local date and time into an instant is the expensive direction:
// the C library's mktime searches for the instant with several local-time
// conversions and re-reads the zone setting each time (Qt's local-time
// QDateTime constructor calls it for every value). The other direction, an
// instant to its local date and time, is one table lookup in the library.
// So for a day whose offset is the same at its first and its last
// millisecond, the offset is found once (by Qt's own constructor, so it is
// the same rule in every detail) and every value of that day becomes
// QDateTime::fromMSecsSinceEpoch(local - offset, Qt::LocalTime).
//
// Correctness rests on a check, not on the cache: the value built that way
// must show exactly the asked-for local date and time, else Qt's own
// constructor answers. A day with a change of offset (a daylight-saving
// switch: a skipped or repeated hour) is remembered as such and always goes
// the slow way, so gaps and repeated hours come out as Qt decides them.
// A stale offset (the zone changed under the cache) fails the check and
// is replaced. Values before 1970-01-02 take the slow way: there Qt applies
// rules of its own to local times.
//
// The cache is direct-mapped by Julian day (1024 consecutive days never
// collide, so a scan over a few years of dates in any order measures each
// day once), one per thread, keyed also by the zone generation of
// TLocalZone (a replaced zone file empties it in effect).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <cstdint>

namespace kura {

class TLocalDayOffsets {
 public:
  // QDateTime(date, time) in local time (Qt::LocalTime).
  QDateTime Local(const QDate& date, const QTime& time, uint64_t generation);

  // The calling thread's cache.
  static TLocalDayOffsets& ThisThread();

 private:
  struct TDay {
    qint64 JulianDay = 0;
    uint64_t Generation = 0;
    qint64 OffsetMs = 0;
    bool Known = false;     // the entry describes JulianDay
    bool Constant = false;  // one offset all day long
  };

  const TDay& DayOf(const QDate& date, uint64_t generation);
  static void Measure(const QDate& date, TDay& day);

  static constexpr size_t kSlots = 1024;  // contiguous days: almost three years without a collision
  std::array<TDay, kSlots> FDays{};
};

}  // namespace kura
