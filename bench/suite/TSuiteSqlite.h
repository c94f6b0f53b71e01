// TSuiteSqlite: the SQLite side of the suite: one database file, the
// appointments table's shape with the same primary key (ID, ParentID) and
// the same two secondary indexes on Start and Finish, and each case as
// prepared statements (prepared once per call, stepped per row).
//
// The journal stays SQLite's default rollback journal (DELETE); the
// synchronous setting is chosen per case with SetSynchronous and read back
// with Synchronous() for the results table.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/suite/TSuiteWorkload.h"

namespace kura::bench {

class TSuiteSqlite {
 public:
  explicit TSuiteSqlite(const std::string& fileName);
  ~TSuiteSqlite();
  TSuiteSqlite(const TSuiteSqlite&) = delete;
  TSuiteSqlite& operator=(const TSuiteSqlite&) = delete;

  void Exec(const std::string& sql);
  void SetSynchronous(const char* mode);
  std::string Synchronous();
  std::string JournalMode();

  void CreateAppointments(const std::string& table);
  void CreateResources();
  void CreateBlobs();
  // Rows first..last; in one transaction when `oneTransaction`, else each
  // row commits on its own.
  void InsertAppointments(const std::string& table, int32_t first, int32_t last,
                          bool oneTransaction);
  void InsertAppointments(const std::string& table, const std::vector<TSuiteAppointment>& rows,
                          bool oneTransaction);

  int64_t Lookups(const std::string& table, const std::vector<int32_t>& ids);
  int64_t RangeScan(const std::string& table, int32_t fromMinute, int32_t toMinute);
  int64_t CountState(const std::string& table, int32_t state);
  int64_t GroupByResource(const std::string& table);
  int64_t JoinResources(const std::string& table, int32_t fromMinute, int32_t toMinute);
  int64_t FullScan(const std::string& table);
  void WriteBlob(int32_t id, const std::string& bytes);
  int64_t ReadBlob(int32_t id);

  // Opens the file, reads the first row of `table`, closes: the caption.
  static std::string OpenAndReadFirst(const std::string& fileName, const std::string& table);

 private:
  sqlite3_stmt* Prepare(const std::string& sql);
  int64_t StepAll(sqlite3_stmt* statement, int column = -1);
  [[noreturn]] void Fail(const std::string& what) const;

  sqlite3* FDb = nullptr;
};

}  // namespace kura::bench
