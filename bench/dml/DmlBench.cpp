// Data manipulation against SQLite on the same rows in the same run. The
// table has n rows (id INTEGER primary key, g INTEGER = id mod 10, v
// INTEGER, name VARCHAR(20)).
//
// UpdateTenthOfTable/n:  UPDATE t SET v = v + 1 WHERE g = 3
//   with no index on g on either side; each iteration updates the same
//   tenth again.
// InsertSelect/n/1c:     INSERT INTO c SELECT * FROM t
//   into an empty copy of t's structure made (untimed) for each iteration;
//   with 1c = 1 ours adds COMMIT INTERVAL past n (one commit, as SQLite).
//
// Both run outside any transaction (ours starts its own and commits every
// interval, each commit written through to the disk; SQLite runs one
// implicit transaction with its default rollback journal and
// synchronous=FULL, so both sides make their changes durable).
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

const char* const kUpdate = "UPDATE t SET v = v + 1 WHERE g = 3";
const char* const kColumns =
    "(id INTEGER, g INTEGER, v INTEGER, name VARCHAR(20), PRIMARY KEY (id))";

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
  explicit TOurs(int rows) : Rows(rows), Dir(BenchDir("kura_dml_bench")) {
    Instance.SetActive(true);
    Session = &Instance.Manager().StartSession();
    Database = &Session->OpenDatabase("Bench", Dir.string());
    RunStatement(*Database, std::string("CREATE TABLE t ") + kColumns, skCreateTable);
    Fill();
  }
  void Fill() {
    TKuraTableManager& table =
        Database->OpenTable("t", "t", true, false, false, false, false, true);
    const TKuraRecordFields& fields = table.DataFile().Fields();
    for (int32_t id = 1; id <= Rows; ++id) {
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
  int Rows;
  std::filesystem::path Dir;
  TKuraEngineInstance Instance;
  TKuraSessionManager* Session = nullptr;
  TKuraDatabaseManager* Database = nullptr;
};

struct TPeer {
  explicit TPeer(int rows) {
    const auto dir = BenchDir("kura_dml_bench_sqlite");
    sqlite3_open((dir / "t.db").string().c_str(), &Db);
    Exec("PRAGMA synchronous=FULL;");
    Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, g INTEGER, v INTEGER, name VARCHAR(20))");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO t VALUES (?, ?, 0, ?)", -1, &insert, nullptr);
    for (int id = 1; id <= rows; ++id) {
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

struct TTimes {
  double OursSeconds = 0, PeerSeconds = 0, OursCpu = 0, PeerCpu = 0;
  template <class TRun>
  int64_t Ours(TRun run) {
    return Timed(run, OursSeconds, OursCpu);
  }
  template <class TRun>
  int64_t Peer(TRun run) {
    return Timed(run, PeerSeconds, PeerCpu);
  }
  void Report(benchmark::State& state) const {
    state.counters["ratio"] = PeerSeconds > 0 ? OursSeconds / PeerSeconds : 0;
    state.counters["cpu_ratio"] = PeerCpu > 0 ? OursCpu / PeerCpu : 0;
    state.counters["ours_s"] = OursSeconds / double(state.iterations());
    state.counters["sqlite_s"] = PeerSeconds / double(state.iterations());
  }

 private:
  template <class TRun>
  static int64_t Timed(TRun run, double& seconds, double& cpuSeconds) {
    const auto start = TClock::now();
    const double cpu = ThreadCpu();
    const int64_t changed = run();
    seconds += Since(start);
    cpuSeconds += ThreadCpu() - cpu;
    return changed;
  }
};

void BM_UpdateTenthOfTable(benchmark::State& state) {
  const int rows = int(state.range(0));
  TOurs ours(rows);
  TPeer peer(rows);
  TTimes times;
  for (auto _ : state) {
    const int64_t changed =
        times.Ours([&] { return RunStatement(*ours.Database, kUpdate, skUpdate); });
    const int64_t peerChanged = times.Peer([&] { return peer.Update(); });
    if (changed != rows / 10 || peerChanged != changed) state.SkipWithError("row counts differ");
  }
  times.Report(state);
}
BENCHMARK(BM_UpdateTenthOfTable)->Unit(benchmark::kMillisecond)->Arg(100'000)->Iterations(2);
BENCHMARK(BM_UpdateTenthOfTable)->Unit(benchmark::kMillisecond)->Arg(1'000'000)->Iterations(1);

void BM_InsertSelect(benchmark::State& state) {
  const int rows = int(state.range(0));
  TOurs ours(rows);
  TPeer peer(rows);
  TTimes times;
  int copy = 0;
  for (auto _ : state) {
    const std::string name = "c" + std::to_string(++copy);
    state.PauseTiming();
    RunStatement(*ours.Database, "CREATE TABLE " + name + " " + kColumns, skCreateTable);
    peer.Exec(("CREATE TABLE " + name +
               " (id INTEGER PRIMARY KEY, g INTEGER, v INTEGER, name VARCHAR(20))")
                  .c_str());
    state.ResumeTiming();
    const std::string sql = "INSERT INTO " + name + " SELECT * FROM t";
    const std::string ourSql = sql + (state.range(1) ? " COMMIT INTERVAL 1000000000" : "");
    const int64_t added =
        times.Ours([&] { return RunStatement(*ours.Database, ourSql, skInsert); });
    const int64_t peerAdded = times.Peer([&] {
      peer.Exec(sql.c_str());
      return int64_t(sqlite3_changes(peer.Db));
    });
    if (added != rows || peerAdded != added) state.SkipWithError("row counts differ");
  }
  times.Report(state);
}
// Second argument 1: ours with COMMIT INTERVAL past the row count, one
// commit at the end as SQLite makes.
BENCHMARK(BM_InsertSelect)
    ->Unit(benchmark::kMillisecond)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Iterations(2);

}  // namespace
