// UPDATE of 10 % of a table, against SQLite on the same rows in the same
// run. The table has kRows rows (id INTEGER primary key, g INTEGER = id mod
// 10, v INTEGER, name VARCHAR(20)); the statement is
//   UPDATE t SET v = v + 1 WHERE g = 3
// with no index on g on either side, outside any transaction (ours starts
// its own and commits every interval, each commit written through to the
// disk; SQLite runs it as one implicit transaction with its default
// rollback journal and synchronous=FULL, so both sides make their changes
// durable). Each iteration updates the same tenth again.
//
// Counters: "ratio", our wall time over SQLite's (target <= 1.0), and
// "cpu_ratio", the same for the thread's CPU time, which a loaded machine
// disturbs less.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/error/KuraErrorCodes.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/ddl/KuraDdlStatements.h"
#include "sql/dml/KuraDmlStatements.h"

namespace {

using namespace kura;
using TClock = std::chrono::steady_clock;

// Scaled down from 1,000,000: on a shared two-core machine the full size
// takes minutes per iteration.
constexpr int kRows = 100'000;
const char* const kUpdate = "UPDATE t SET v = v + 1 WHERE g = 3";

double Since(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

double ThreadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::filesystem::path BenchDir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// One statement through parse, prepare and execute; its rows affected.
int64_t RunStatement(TKuraDatabaseManager& database, const std::string& sql, uint8_t kind) {
  TKuraSqlContext context(database);
  TKuraSqlParser& p = context.Parser();
  p.SetErrorInfo(KURA_SQLPARSE, "Bench", "", "SQL statement");
  p.SetExpression(sql, 1, 1);
  context.Verifier().SetErrorInfo(KURA_SQLPARSE, "Bench", "", "SQL statement");
  p.NextToken();
  p.MarkStatement();
  p.MarkExpression();
  p.MarkStatementStart();
  if (kind == skCreateTable) p.NextToken();
  std::unique_ptr<TKuraSqlStatement> statement = kind == skCreateTable
                                                     ? KuraNewDdlStatement(context, kind, "TABLE")
                                                     : KuraNewDmlStatement(context, kind);
  p.NextToken();
  statement->Parse();
  statement->Prepare();
  statement->Execute();
  return statement->RowsAffected();
}

struct TOurs {
  TOurs() : Dir(BenchDir("kura_dml_bench")) {
    Instance.SetActive(true);
    Session = &Instance.Manager().StartSession();
    Database = &Session->OpenDatabase("Bench", Dir.string());
    RunStatement(*Database,
                 "CREATE TABLE t (id INTEGER, g INTEGER, v INTEGER, name VARCHAR(20), "
                 "PRIMARY KEY (id))",
                 skCreateTable);
    Fill();
  }
  void Fill() {
    TKuraTableManager& table =
        Database->OpenTable("t", "t", true, false, false, false, false, true);
    const TKuraRecordFields& fields = table.DataFile().Fields();
    for (int32_t id = 1; id <= kRows; ++id) {
      std::vector<uint8_t> record = table.DataFile().CreateRecord();
      fields.PutField(record, 1, TKuraValue::Integer(id));
      fields.PutField(record, 2, TKuraValue::Integer(id % 10));
      fields.PutField(record, 3, TKuraValue::Integer(0));
      fields.PutField(record, 4, TKuraValue::String("name " + std::to_string(id)));
      table.DataFile().InsertRecord(record);
    }
    TKuraIndexRebuilder(table).Rebuild();
    table.FlushBuffers(true, false);
    Database->CloseTable(table);
  }
  std::filesystem::path Dir;
  TKuraEngineInstance Instance;
  TKuraSessionManager* Session = nullptr;
  TKuraDatabaseManager* Database = nullptr;
};

struct TPeer {
  TPeer() {
    const auto dir = BenchDir("kura_dml_bench_sqlite");
    sqlite3_open((dir / "t.db").string().c_str(), &Db);
    Exec("PRAGMA synchronous=FULL;");
    Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, g INTEGER, v INTEGER, name VARCHAR(20))");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO t VALUES (?, ?, 0, ?)", -1, &insert, nullptr);
    for (int id = 1; id <= kRows; ++id) {
      const std::string name = "name " + std::to_string(id);
      sqlite3_bind_int(insert, 1, id);
      sqlite3_bind_int(insert, 2, id % 10);
      sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
  ~TPeer() { sqlite3_close(Db); }
  void Exec(const char* sql) { sqlite3_exec(Db, sql, nullptr, nullptr, nullptr); }
  int64_t Update() {
    Exec(kUpdate);
    return sqlite3_changes(Db);
  }
  sqlite3* Db = nullptr;
};

void BM_UpdateTenthOfTable(benchmark::State& state) {
  TOurs ours;
  TPeer peer;
  double oursSeconds = 0, peerSeconds = 0, oursCpu = 0, peerCpu = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    double cpu = ThreadCpu();
    const int64_t changed = RunStatement(*ours.Database, kUpdate, skUpdate);
    oursSeconds += Since(start);
    oursCpu += ThreadCpu() - cpu;
    start = TClock::now();
    cpu = ThreadCpu();
    const int64_t peerChanged = peer.Update();
    peerSeconds += Since(start);
    peerCpu += ThreadCpu() - cpu;
    if (changed != kRows / 10 || peerChanged != changed) state.SkipWithError("row counts differ");
  }
  state.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
  state.counters["cpu_ratio"] = peerCpu > 0 ? oursCpu / peerCpu : 0;
  state.counters["ours_s"] = oursSeconds / double(state.iterations());
  state.counters["sqlite_s"] = peerSeconds / double(state.iterations());
}
BENCHMARK(BM_UpdateTenthOfTable)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
