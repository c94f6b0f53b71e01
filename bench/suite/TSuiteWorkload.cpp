/*
 * Sizes come from the quick flag alone, and each appointment row is computed from its number only,
 * so both engines can rebuild identical rows in identical order without sharing any stored data.
 */
#include "bench/suite/TSuiteWorkload.h"

#include <algorithm>

namespace kura::bench {

// Quick mode shrinks every size except RangeMinutes and HeavyRepetitions, which stay at three days
// and three runs.
TSuiteWorkload::TSuiteWorkload(bool quick)
    : Quick(quick),
      BulkRows(quick ? 10'000 : 100'000),
      DurableRows(quick ? 50 : 300),
      BigRows(quick ? 100'000 : 1'000'000),
      Lookups(quick ? 1'000 : 10'000),
      Ranges(quick ? 20 : 100),
      RangeMinutes(3 * 1440),
      BlobBytes(quick ? 1'000'000 : 10'000'000),
      Repetitions(quick ? 3 : 5),
      HeavyRepetitions(3),
      OpenRepetitions(quick ? 11 : 51) {}

TSuiteAppointment TSuiteWorkload::Appointment(int32_t i) {
  // A multiplicative hash spreads the starts over the year, repeatably.
  const uint32_t mixed = uint32_t(i) * 2654435761u;
  // Unsigned multiplication wraps modulo 2^32, so any i gives a defined result. MinutesInYear / 5
  // is 105408. For i = 1, mixed is 2654435761, which leaves 51505, so Start is 257525 and Finish
  // is 257585. Finish can pass the year's end by up to 60 minutes.
  const int32_t start = int32_t(mixed % uint32_t(MinutesInYear / 5)) * 5;
  return {i,
          i % 3,
          start,
          start + 60,
          i % 7,
          "Appointment " + std::to_string(i),
          i % ResourceCount,
          "Room " + std::to_string(i % 20),
          i % 4,
          i % 16};
}

std::vector<TSuiteAppointment> TSuiteWorkload::Appointments(int32_t first, int32_t last) {
  std::vector<TSuiteAppointment> rows;
  // Clamping at zero means that last < first yields an empty vector instead of a huge reserve.
  rows.reserve(size_t(std::max(0, last - first + 1)));
  for (int32_t i = first; i <= last; ++i) rows.push_back(Appointment(i));
  return rows;
}

}  // namespace kura::bench
