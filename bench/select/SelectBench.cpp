// SELECT statements against SQLite on the same rows in the same run.
//
// Tables (both sides, same columns and indexes):
//   big       id INTEGER primary key, g INTEGER = id mod 100, v INTEGER =
//             (id * 7919) mod 1000; kBigRows rows
//   orders    id INTEGER primary key, cust INTEGER = (id * 31) mod
//             kCustomers + 1, amount INTEGER = id mod 500; kOrders rows
//   customers id INTEGER primary key, name VARCHAR(20); kCustomers rows
//
// Each case runs one statement and reads every row of its result (our
// canned result cursor record by record; SQLite's prepared statement
// stepped, columns read), so both sides deliver the same values:
//   GroupBy   SELECT g, COUNT(*), SUM(v) FROM big GROUP BY g
//   Join      SELECT o.id, c.name FROM orders o INNER JOIN customers c
//             ON o.cust = c.id
//   OrderBy   SELECT id, amount FROM orders ORDER BY amount
//   KeyRange  SELECT id, v FROM big WHERE id BETWEEN 500000 AND 500999
//
// Counters: "ratio", our wall time over SQLite's (target <= 1.0),
// "cpu_ratio" the same for the thread's CPU time (less disturbed by a
// loaded machine), and each side's seconds per run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cursor/TKuraCursor.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/ddl/KuraDdlStatements.h"
#include "sql/select/TKuraSelectStatement.h"

namespace {

using namespace kura;
using TClock = std::chrono::steady_clock;

constexpr int kBigRows = 1'000'000;
constexpr int kOrders = 100'000;
constexpr int kCustomers = 10'000;

const char* const kGroupBy = "SELECT g, COUNT(*), SUM(v) FROM big GROUP BY g";
const char* const kJoin =
    "SELECT o.id, c.name FROM orders o INNER JOIN customers c ON o.cust = c.id";
const char* const kOrderBy = "SELECT id, amount FROM orders ORDER BY amount";
const char* const kKeyRange = "SELECT id, v FROM big WHERE id BETWEEN 500000 AND 500999";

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

void PrepareParser(TKuraSqlContext& context, const std::string& sql) {
  TKuraSqlParser& p = context.Parser();
  p.SetErrorInfo(KURA_SQLPARSE, "Bench", "", "SQL statement");
  context.Verifier().SetErrorInfo(KURA_SQLPARSE, "Bench", "", "SQL statement");
  p.SetExpression(sql, 1, 1);
  p.NextToken();
  p.MarkStatement();
  p.MarkExpression();
  p.MarkStatementStart();
  p.NextToken();
}

void CreateTable(TKuraDatabaseManager& database, const std::string& sql) {
  TKuraSqlContext context(database);
  PrepareParser(context, sql);
  std::unique_ptr<TKuraSqlStatement> statement =
      KuraNewDdlStatement(context, skCreateTable, "TABLE");
  context.Parser().NextToken();
  statement->Parse();
  statement->Prepare();
  statement->Execute();
}

// Runs a SELECT and reads every value of its result; the row count.
int64_t RunSelect(TKuraDatabaseManager& database, const std::string& sql) {
  TKuraSqlContext context(database);
  PrepareParser(context, sql);
  TKuraSelectStatement statement(context);
  statement.Parse();
  statement.Prepare();
  statement.Execute();
  TKuraCursor& cursor = *statement.ResultCursor();
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  const size_t columns = cursor.FieldCount();
  int64_t rows = 0;
  int64_t sum = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record) == 0) {
    for (size_t i = 1; i <= columns; ++i)
      sum += int64_t(cursor.Fields().GetField(record, i).IsNull);
    ++rows;
  }
  benchmark::DoNotOptimize(sum);
  return rows;
}

template <typename TFill>
void FillTable(TKuraDatabaseManager& database, const char* name, int rows, TFill fill) {
  TKuraTableManager& table = database.OpenTable(name, name, true, false, false, false, false, true);
  const TKuraRecordFields& fields = table.DataFile().Fields();
  for (int32_t id = 1; id <= rows; ++id) {
    std::vector<uint8_t> record = table.DataFile().CreateRecord();
    fill(fields, record, id);
    table.DataFile().InsertRecord(record);
  }
  TKuraIndexRebuilder(table).Rebuild();
  table.FlushBuffers(true, false);
  database.CloseTable(table);
}

struct TOurs {
  TOurs() : Dir(BenchDir("kura_select_bench")) {
    Instance.SetActive(true);
    Session = &Instance.Manager().StartSession();
    Session->SetPrivateDirectory(Dir.string());  // large results go here, not the working folder
    Database = &Session->OpenDatabase("Bench", Dir.string());
    CreateTable(*Database, "CREATE TABLE big (id INTEGER, g INTEGER, v INTEGER, PRIMARY KEY (id))");
    CreateTable(*Database,
                "CREATE TABLE orders (id INTEGER, cust INTEGER, amount INTEGER, PRIMARY KEY (id))");
    CreateTable(*Database,
                "CREATE TABLE customers (id INTEGER, name VARCHAR(20), PRIMARY KEY (id))");
    FillTable(*Database, "big", kBigRows, [](const TKuraRecordFields& f, auto& r, int32_t id) {
      f.PutField(r, 1, TKuraValue::Integer(id));
      f.PutField(r, 2, TKuraValue::Integer(id % 100));
      f.PutField(r, 3, TKuraValue::Integer(int32_t((int64_t(id) * 7919) % 1000)));
    });
    FillTable(*Database, "orders", kOrders, [](const TKuraRecordFields& f, auto& r, int32_t id) {
      f.PutField(r, 1, TKuraValue::Integer(id));
      f.PutField(r, 2, TKuraValue::Integer(int32_t((int64_t(id) * 31) % kCustomers + 1)));
      f.PutField(r, 3, TKuraValue::Integer(id % 500));
    });
    FillTable(*Database, "customers", kCustomers,
              [](const TKuraRecordFields& f, auto& r, int32_t id) {
                f.PutField(r, 1, TKuraValue::Integer(id));
                f.PutField(r, 2, TKuraValue::String("customer " + std::to_string(id)));
              });
  }
  std::filesystem::path Dir;
  TKuraEngineInstance Instance;
  TKuraSessionManager* Session = nullptr;
  TKuraDatabaseManager* Database = nullptr;
};

struct TPeer {
  TPeer() {
    const auto dir = BenchDir("kura_select_bench_sqlite");
    sqlite3_open((dir / "t.db").string().c_str(), &Db);
    Exec("CREATE TABLE big (id INTEGER PRIMARY KEY, g INTEGER, v INTEGER)");
    Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, cust INTEGER, amount INTEGER)");
    Exec("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    Exec("BEGIN");
    Fill("INSERT INTO big VALUES (?, ?, ?)", kBigRows, [](sqlite3_stmt* s, int id) {
      sqlite3_bind_int(s, 2, id % 100);
      sqlite3_bind_int(s, 3, int((int64_t(id) * 7919) % 1000));
    });
    Fill("INSERT INTO orders VALUES (?, ?, ?)", kOrders, [](sqlite3_stmt* s, int id) {
      sqlite3_bind_int(s, 2, int((int64_t(id) * 31) % kCustomers + 1));
      sqlite3_bind_int(s, 3, id % 500);
    });
    Fill("INSERT INTO customers VALUES (?, ?)", kCustomers, [](sqlite3_stmt* s, int id) {
      const std::string name = "customer " + std::to_string(id);
      sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    });
    Exec("COMMIT");
  }
  ~TPeer() { sqlite3_close(Db); }
  template <typename TBind>
  void Fill(const char* sql, int rows, TBind bind) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(Db, sql, -1, &insert, nullptr);
    for (int id = 1; id <= rows; ++id) {
      sqlite3_bind_int(insert, 1, id);
      bind(insert, id);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  void Exec(const char* sql) { sqlite3_exec(Db, sql, nullptr, nullptr, nullptr); }
  // Prepares, steps and reads every column of every row; the row count.
  int64_t Select(const char* sql) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(Db, sql, -1, &select, nullptr);
    const int columns = sqlite3_column_count(select);
    int64_t rows = 0;
    int64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        if (sqlite3_column_type(select, i) == SQLITE_TEXT) {
          sum += int64_t(sqlite3_column_bytes(select, i));
        } else {
          sum += sqlite3_column_int64(select, i);
        }
      }
      ++rows;
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
    return rows;
  }
  sqlite3* Db = nullptr;
};

TOurs& Ours() {
  static TOurs ours;
  return ours;
}

TPeer& Peer() {
  static TPeer peer;
  return peer;
}

void RunCase(benchmark::State& state, const char* sql) {
  TOurs& ours = Ours();
  TPeer& peer = Peer();
  double oursSeconds = 0, peerSeconds = 0, oursCpu = 0, peerCpu = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    double cpu = ThreadCpu();
    const int64_t rows = RunSelect(*ours.Database, sql);
    oursSeconds += std::chrono::duration<double>(TClock::now() - start).count();
    oursCpu += ThreadCpu() - cpu;
    start = TClock::now();
    cpu = ThreadCpu();
    const int64_t peerRows = peer.Select(sql);
    peerSeconds += std::chrono::duration<double>(TClock::now() - start).count();
    peerCpu += ThreadCpu() - cpu;
    if (rows != peerRows) state.SkipWithError("row counts differ");
  }
  const double n = double(state.iterations());
  state.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
  state.counters["cpu_ratio"] = peerCpu > 0 ? oursCpu / peerCpu : 0;
  state.counters["ours_ms"] = oursSeconds * 1000 / n;
  state.counters["sqlite_ms"] = peerSeconds * 1000 / n;
}

void BM_GroupBy(benchmark::State& state) {
  RunCase(state, kGroupBy);
}
void BM_Join(benchmark::State& state) {
  RunCase(state, kJoin);
}
void BM_OrderBy(benchmark::State& state) {
  RunCase(state, kOrderBy);
}
void BM_KeyRange(benchmark::State& state) {
  RunCase(state, kKeyRange);
}

// IN (SELECT ...) over big's indexed id, the sub-query giving 1,000 ids
// spread over the table (picks: k = i * 997, i = 1..1,000, made on first
// use on both sides). InSubSelect lets the index find the candidates;
// InSubSelectScan tests every row against the values (id + 0 leads no
// index), as every IN sub-query was answered before it became a filter.
const char* const kInSubSelect = "SELECT id, v FROM big WHERE id IN (SELECT k FROM picks)";
const char* const kInSubSelectScan = "SELECT id, v FROM big WHERE id + 0 IN (SELECT k FROM picks)";
// NOT IN never becomes a filter: each of the 1,000,000 rows is looked up
// in the sub-query's sorted values; 999,000 rows pass.
const char* const kNotInSubSelect = "SELECT id, v FROM big WHERE id NOT IN (SELECT k FROM picks)";

void MakePicks() {
  static bool made = false;
  if (made) return;
  made = true;
  TOurs& ours = Ours();
  CreateTable(*ours.Database, "CREATE TABLE picks (k INTEGER)");
  FillTable(*ours.Database, "picks", 1000, [](const TKuraRecordFields& f, auto& r, int32_t i) {
    f.PutField(r, 1, TKuraValue::Integer(i * 997));
  });
  TPeer& peer = Peer();
  peer.Exec("CREATE TABLE picks (k INTEGER)");
  peer.Exec("BEGIN");
  peer.Fill("INSERT INTO picks VALUES (?)", 1000,
            [](sqlite3_stmt* s, int i) { sqlite3_bind_int(s, 1, i * 997); });
  peer.Exec("COMMIT");
}

void BM_InSubSelect(benchmark::State& state) {
  MakePicks();
  RunCase(state, kInSubSelect);
}
void BM_InSubSelectScan(benchmark::State& state) {
  MakePicks();
  RunCase(state, kInSubSelectScan);
}
void BM_NotInSubSelect(benchmark::State& state) {
  MakePicks();
  RunCase(state, kNotInSubSelect);
}

BENCHMARK(BM_GroupBy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Join)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OrderBy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeyRange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_InSubSelect)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_InSubSelectScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NotInSubSelect)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
