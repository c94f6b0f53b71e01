// Filters answered from an index, against SQLite on the same table and the
// same queries, in the same run. The table has 1,000,000 to-do records
// (ID, Done boolean, Due date, Name string(20)) with an index on Done and
// one on Due on both sides; both sides are warm (our caches hold the whole
// index, SQLite's page cache the whole database).
//   - "[Done]=False": the set of records with Done false (about half);
//   - "Due BETWEEN '2024-03-01' AND '2024-03-31'": about 4 % of the records.
// Ours prepares the filter (parse, verify, classify with key counts) and
// builds its set of physical record numbers; SQLite prepares the statement
// and steps through the matching rowids, collecting them. Both results are
// checked to hold the same number of records.
//
// Counter "ratio": our wall time over SQLite's (target <= 1.0).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/filter/TKuraBitmap.h"
#include "engine/filter/TKuraFilter.h"
#include "engine/filter/TKuraSparseBitmap.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestDefinitions.h"

namespace {

using namespace kura;
using test::Field;
using test::Index;
using TClock = std::chrono::steady_clock;

constexpr int kRecords = 1'000'000;
constexpr int kDays = 730;  // 2023-01-01 .. 2024-12-30

double Since(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / "kura_filter_bench";
}

int32_t Day(const char* text) {
  int32_t day = 0;
  KuraParseDate(text, day);
  return day;
}

struct TRow {
  bool Done;
  int32_t Due;
};

std::vector<TRow> Rows() {
  std::vector<TRow> rows(kRecords);
  std::mt19937 random(11);
  const int32_t first = Day("2023-01-01");
  for (TRow& row : rows) row = {random() % 2 == 0, first + int32_t(random() % kDays)};
  return rows;
}

class TKuraSide {
 public:
  explicit TKuraSide(const std::vector<TRow>& rows) {
    std::filesystem::create_directories(BenchDir() / "kura");
    TKuraTableCreateParams params;
    params.Fields = {Field("ID", dtInteger), Field("Done", dtBoolean), Field("Due", dtDate),
                     Field("Name", dtString, 20)};
    params.Secondary = {Index("ByDone", {2}), Index("ByDue", {3})};
    params.Overwrite = true;
    TKuraTableManager(FDatabase, "todo").CreateTable(params);
    FTable = std::make_unique<TKuraTableManager>(FDatabase, "todo");
    FTable->OpenTable(false, true);
    FTable->DataFile().SetBufferSettings(uint64_t(1) << 31, 4'000'000);
    FTable->IndexFile().SetBufferSettings(uint64_t(1) << 31, 1'000'000);
    Fill(rows);
  }
  ~TKuraSide() { FTable->CloseTable(false, false); }

  uint32_t Query(const char* filter) {
    TKuraFilter query;
    query.Prepare(filter, *FTable);
    return query.Evaluate().TotalBitsSet();
  }

 private:
  void Fill(const std::vector<TRow>& rows) {
    TKuraDataFile& data = FTable->DataFile();
    TKuraIndexFile& index = FTable->IndexFile();
    std::vector<uint8_t> record = data.CreateRecord();
    std::vector<uint8_t> key(TKuraKeyLayout::MaxKeySize);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::fill(record.begin(), record.end(), 0);
      data.Fields().PutField(record, 1, TKuraValue::Integer(int32_t(i + 1)));
      data.Fields().PutField(record, 2, TKuraValue::Boolean(rows[i].Done));
      data.Fields().PutField(record, 3, TKuraValue::Date(rows[i].Due));
      data.Fields().PutField(record, 4, TKuraValue::String("task"));
      const uint32_t n = data.InsertRecord(record);
      for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
        TKuraKeyBuilder(index.Layout(slot)).GetKeyValues(record, key.data());
        TKuraIndexTree(index, slot).InsertKey(key.data(), int32_t(n));
      }
    }
    FTable->FlushBuffers();
  }

  test::TTestDatabase FDatabase{(BenchDir() / "kura").string() + "/", TKuraLockSettings()};
  std::unique_ptr<TKuraTableManager> FTable;
};

class TSqliteSide {
 public:
  explicit TSqliteSide(const std::vector<TRow>& rows) {
    const std::string file = (BenchDir() / "todo.sqlite").string();
    std::filesystem::remove(file);
    sqlite3_open(file.c_str(), &FDb);
    Exec("PRAGMA cache_size=-2000000");
    Exec("CREATE TABLE todo(id INTEGER PRIMARY KEY, done INTEGER, due INTEGER, name TEXT)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO todo VALUES(?, ?, ?, 'task')", -1, &insert, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
      sqlite3_bind_int(insert, 1, int(i + 1));
      sqlite3_bind_int(insert, 2, rows[i].Done ? 1 : 0);
      sqlite3_bind_int(insert, 3, rows[i].Due);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    Exec("CREATE INDEX bydone ON todo(done)");
    Exec("CREATE INDEX bydue ON todo(due)");
    Exec("ANALYZE");
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  uint32_t Query(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr);
    FRowIDs.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) FRowIDs.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return uint32_t(FRowIDs.size());
  }

 private:
  void Exec(const char* sql) { sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }

  sqlite3* FDb = nullptr;
  std::vector<int64_t> FRowIDs;
};

struct TSides {
  std::vector<TRow> Data = Rows();
  TKuraSide Kura{Data};
  TSqliteSide Sqlite{Data};
};

TSides& Sides() {
  static TSides sides;
  return sides;
}

void RunBoth(benchmark::State& state, const char* filter, const std::string& sql) {
  TSides& sides = Sides();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    const uint32_t kuraCount = sides.Kura.Query(filter);
    ours += Since(start);
    state.PauseTiming();
    start = TClock::now();
    const uint32_t sqliteCount = sides.Sqlite.Query(sql);
    theirs += Since(start);
    if (kuraCount != sqliteCount) state.SkipWithError("the two sides found different counts");
    state.ResumeTiming();
  }
  state.counters["ratio"] = ours / theirs;
  state.counters["kura_ms"] = benchmark::Counter(1000 * ours, benchmark::Counter::kAvgIterations);
  state.counters["sqlite_ms"] =
      benchmark::Counter(1000 * theirs, benchmark::Counter::kAvgIterations);
}

void BM_FilterDoneFalse(benchmark::State& state) {
  RunBoth(state, "[Done]=False", "SELECT id FROM todo WHERE done = 0");
}
BENCHMARK(BM_FilterDoneFalse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterDateRange(benchmark::State& state) {
  RunBoth(state, "Due BETWEEN '2024-03-01' AND '2024-03-31'",
          "SELECT id FROM todo WHERE due BETWEEN " + std::to_string(Day("2024-03-01")) + " AND " +
              std::to_string(Day("2024-03-31")));
}
BENCHMARK(BM_FilterDateRange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The record sets' searches alone: walks over 1,000,000 numbers of which
// about half (dense) or 4 % (sparse) are set, forward one at a time,
// backward one at a time, and forward in batches of 100, as a cursor pages
// through a filtered table. Counter "numbers_per_us": set numbers reached
// per microsecond.
template <typename TSet>
TSet Numbers(uint32_t percent) {
  TSet set(kRecords);
  std::mt19937 random(5);
  for (uint32_t n = 1; n <= uint32_t(kRecords); ++n) {
    if (random() % 100 < percent) set.SetBit(n);
  }
  return set;
}

template <typename TSet>
void WalkBits(benchmark::State& state) {
  const TSet set = Numbers<TSet>(uint32_t(state.range(0)));
  const int way = int(state.range(1));  // 0 next, 1 prior, 2 batches
  uint64_t reached = 0;
  for (auto _ : state) {
    uint32_t n = way == 1 ? uint32_t(kRecords) + 1 : 0, found = 0;
    if (way == 0) {
      while (set.NextBitSet(n)) ++reached;
    } else if (way == 1) {
      while (set.PriorBitSet(n)) ++reached;
    } else {
      while (set.NextBitsSet(n, found, 100)) reached += found;
    }
    benchmark::DoNotOptimize(n);
  }
  state.counters["numbers_per_us"] =
      benchmark::Counter(double(reached) / 1e6, benchmark::Counter::kIsRate);
}

void BM_BitmapWalk(benchmark::State& state) {
  WalkBits<TKuraBitmap>(state);
}
BENCHMARK(BM_BitmapWalk)->ArgsProduct({{4, 50}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

void BM_SparseBitmapWalk(benchmark::State& state) {
  WalkBits<TKuraSparseBitmap>(state);
}
BENCHMARK(BM_SparseBitmapWalk)->ArgsProduct({{4, 50}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
