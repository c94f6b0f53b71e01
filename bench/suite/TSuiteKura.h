// TSuiteKura: our side of the suite, through the component layer as the
// application uses it: one session and one database component on a
// folder, table datasets (Append/Post, FindKey, SetRange, Filter, blob
// streams) and SELECT statements run by the statement object over the
// database's engine handle.
//
// The appointments table is created from the application's own CREATE
// TABLE text (primary key ID, ParentID) plus two secondary indexes,
// "StartNdx" and "FinishNdx": the application's table has none, the suite
// gives it the same two SQLite gets.
//
// The insert cases take their rows prepared before the clock starts (the
// values as the application holds them: QString text, local QDateTime),
// as SQLite's side takes its own from prepared structures: making the
// input values is the caller's work on either side, not the engine's.
//
// Only the 1,000,000-row table is filled below the components (records
// straight into the data file, then one index rebuild): it is the subject
// of the opening and scanning cases, not of the insert cases, and filling
// it through datasets would cost minutes of every run.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "bench/suite/TSuiteWorkload.h"

namespace kura::bench {

class TSuiteKura {
 public:
  explicit TSuiteKura(const std::string& directory);
  ~TSuiteKura();

  TKuraSession& Session() { return FSession; }
  TKuraDatabase& Database() { return FDatabase; }

  void RunDdl(const std::string& sql);
  void CreateAppointments(const std::string& table);
  void CreateResources();
  void CreateBlobs();

  // One appointment's values in the types the dataset's fields take.
  struct TRow {
    TSuiteAppointment Values;
    QDateTime Start, Finish;
    QString Caption, Location;
  };
  static std::vector<TRow> PrepareAppointments(int32_t first, int32_t last);

  std::unique_ptr<TKuraTable> OpenTable(const std::string& table);
  void InsertAppointments(TKuraTable& table, int32_t first, int32_t last, bool oneTransaction);
  void InsertAppointments(TKuraTable& table, const std::vector<TRow>& rows, bool oneTransaction);
  int64_t Lookups(TKuraTable& table, const std::vector<int32_t>& ids);
  int64_t RangeScan(TKuraTable& table, int32_t fromMinute, int32_t toMinute);
  int64_t CountState(TKuraTable& table, int32_t state);
  int64_t FullScan(TKuraTable& table);
  int64_t GroupByResource(const std::string& table);
  int64_t JoinResources(const std::string& table, int32_t fromMinute, int32_t toMinute);
  void WriteBlob(TKuraTable& blobs, int32_t id, const QByteArray& bytes);
  int64_t ReadBlob(TKuraTable& blobs, int32_t id);

  // Opens `table` with a fresh dataset, reads the caption of its first row,
  // closes it again.
  std::string OpenAndReadFirst(const std::string& table);
  // Rows 1..rows below the components, then the indexes rebuilt.
  void FillDirect(const std::string& table, int32_t rows);

  static QDateTime MinuteTime(int32_t minute);
  static std::string MinuteText(int32_t minute);

 private:
  int64_t SelectRowCount(const std::string& sql);

  QString FName;
  TKuraSession FSession;
  TKuraDatabase FDatabase;
};

}  // namespace kura::bench
