// TSuiteWorkload: the rows and sizes every case of the suite uses, the same
// for both engines.
//
// Appointment i (1-based) of a table:
//   | column      | value                                          |
//   |-------------|------------------------------------------------|
//   | ID          | i (ours: AUTOINC, given in insertion order)    |
//   | ParentID    | 0                                              |
//   | Type        | i mod 3                                        |
//   | Start       | 2024-01-01 00:00 + a pseudo-random minute of   |
//   |             | the year, on a 5-minute grid                   |
//   | Finish      | Start + 60 minutes                             |
//   | Options     | i mod 7                                        |
//   | Caption     | "Appointment <i>"                              |
//   | ResourceID  | i mod ResourceCount (joins Resources.ID)       |
//   | Location    | "Room <i mod 20>"                              |
//   | State       | i mod 4 (the filtered count asks State = 2)    |
//   | LabelColor  | i mod 16                                       |
// Other columns stay NULL. Times are minutes from 2024-01-01 00:00; SQLite
// stores them as integer minutes, ours as TIMESTAMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kura::bench {

struct TSuiteAppointment {
  int32_t ID;
  int32_t Type;
  int32_t StartMinute;
  int32_t FinishMinute;
  int32_t Options;
  std::string Caption;
  int32_t ResourceID;
  std::string Location;
  int32_t State;
  int32_t LabelColor;
};

class TSuiteWorkload {
 public:
  explicit TSuiteWorkload(bool quick);

  static constexpr int32_t ResourceCount = 50;
  static constexpr int32_t MinutesInYear = 366 * 1440;

  static TSuiteAppointment Appointment(int32_t i);
  // Appointments first..last, in order.
  static std::vector<TSuiteAppointment> Appointments(int32_t first, int32_t last);

  bool Quick;
  int32_t BulkRows;      // rows of the bulk insert (and the query table)
  int32_t DurableRows;   // rows inserted one durable post at a time
  int32_t BigRows;       // rows of the table opened cold and scanned
  int32_t Lookups;       // point lookups per repetition
  int32_t Ranges;        // range scans per repetition
  int32_t RangeMinutes;  // width of one range of Start
  int64_t BlobBytes;     // size of the blob written and read
  int Repetitions;       // of the cheap cases
  int HeavyRepetitions;  // of the bulk insert and the table opening
  int OpenRepetitions;   // of opening the big table: a tenth of a millisecond
                         // each, where one scheduling hiccup moves a median
                         // of five by half
};

}  // namespace kura::bench
