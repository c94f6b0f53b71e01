// TSuiteRunner: runs every case of the suite on both engines in one
// process and fills the report.
//
// Everything lives in one temporary folder made for the run and removed at
// its end: our database folder and SQLite's files. The query cases (point
// lookups, range scan, filtered count, GROUP BY, join) read the table the
// first bulk-insert repetition wrote; the opening and scanning cases read
// the large table, built once per run. The full scans run in child
// processes (TSuiteScanChild) for their peak memory.
//
// Each case checks that both sides found the same number of rows; a
// difference stops the run rather than reporting figures of unequal work.
//
// With a case filter (--only) only the cases whose operation text contains
// it run; the tables they read are still built, unmeasured.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bench/suite/TSuiteKura.h"
#include "bench/suite/TSuiteReport.h"
#include "bench/suite/TSuiteSqlite.h"
#include "bench/suite/TSuiteWorkload.h"

namespace kura::bench {

class TSuiteRunner {
 public:
  // only: run just the cases whose operation text contains it (all when empty).
  TSuiteRunner(bool quick, std::string only);
  ~TSuiteRunner();

  void Run();
  const TSuiteReport& Report() const { return FReport; }
  const TSuiteWorkload& Workload() const { return FWork; }

 private:
  bool Wanted(const char* operation) const;
  void BulkInsert();
  void BuildQueryTable();
  void DurableInserts();
  void PointLookups();
  void RangeScan();
  void FilteredCount();
  void GroupBy();
  void Join();
  void Blob();
  void BuildBigTables();
  void OpenBigTable();
  void ScanMemory();
  void AddNotes();
  void AddTimes(const std::string& operation, double kuraSeconds, double sqliteSeconds,
                const std::string& notes);
  static std::string LoadAverage();
  std::string ReadsOnly() const;
  std::string FreshConnection() const;
  static void Same(const char* what, int64_t kura, int64_t sqlite);

  TSuiteWorkload FWork;
  std::string FOnly;
  std::filesystem::path FDir;
  std::unique_ptr<TSuiteKura> FKura;
  std::unique_ptr<TSuiteSqlite> FSqlite;
  TSuiteReport FReport;
  std::string FLoadAtStart;
  std::string FLoadAtEnd;
};

}  // namespace kura::bench
