// Per-row cost of the engine cursor, without SQLite on the other side:
//   - append 100,000 records to a table with three indexes in one
//     transaction (the commit flushes);
//   - scan 200,000 records with SetToBegin / GetNextRecord, the record
//     copied out each time, in primary-index and in physical order.
// The table lives in a fresh folder under the temporary directory; the
// scan table is built once per run. Counter "ns_per_row" is the wall time
// per record. Run with a profiler to see where a row's time goes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"

namespace {

using namespace kura;

TKuraFieldDefinition Field(const std::string& name, uint8_t type, uint16_t length = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

TKuraIndexDefinition Index(const std::string& name, int16_t field, bool unique) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyFieldCount = 1;
  index.KeyFields[0] = field;
  index.KeyUnique = unique;
  return index;
}

// One engine on its own folder with the table "rows" (Code, Name, Amount,
// Note; primary on Code, "ByName", "ByAmount").
class TBenchTable {
 public:
  explicit TBenchTable(const std::string& name)
      : FFolder(std::filesystem::temp_directory_path() / ("kura_cursor_bench_" + name)) {
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
    FInstance.SetActive(true);
    FDatabase = &FInstance.Manager().StartSession().OpenDatabase("Bench", FFolder.string());
    TKuraTableCreateParams params;
    params.Fields = {Field("Code", 6), Field("Name", 1, 20), Field("Amount", 6),
                     Field("Note", 1, 40)};
    params.Primary = Index("", 1, true);
    params.Secondary = {Index("ByName", 2, false), Index("ByAmount", 3, false)};
    FDatabase->CreateTable("rows", params);
    Cursor = std::make_unique<TKuraCursor>(*FDatabase, "rows");
    Cursor->OpenCursor();
  }
  ~TBenchTable() {
    Cursor.reset();
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }

  void Append(int32_t from, int32_t count) {
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    const TKuraRecordFields& fields = Cursor->Fields();
    FDatabase->StartTransaction();
    for (int32_t code = from; code < from + count; ++code) {
      Cursor->InitRecord(record);
      fields.PutField(record, 1, TKuraValue::Integer(code));
      fields.PutField(record, 2, TKuraValue::String("name " + std::to_string(code % 977)));
      fields.PutField(record, 3, TKuraValue::Integer(code % 1000));
      fields.PutField(record, 4, TKuraValue::String("a note of some length"));
      Cursor->AppendRecord(record);
    }
    FDatabase->CommitTransaction(true, true);
  }

  std::unique_ptr<TKuraCursor> Cursor;

 private:
  std::filesystem::path FFolder;
  TKuraEngineInstance FInstance;
  TKuraDatabaseManager* FDatabase = nullptr;
};

void BM_CursorAppend100k(benchmark::State& state) {
  constexpr int32_t kRows = 100'000;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<TBenchTable>("append");
    state.ResumeTiming();
    table->Append(1, kRows);
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CursorAppend100k)->Unit(benchmark::kMillisecond)->Iterations(1);

TBenchTable& ScanTable() {
  static TBenchTable* table = [] {
    auto* t = new TBenchTable("scan");
    t->Append(1, 200'000);
    return t;
  }();
  return *table;
}

void Scan(benchmark::State& state, uint8_t indexPos) {
  TKuraCursor& cursor = *ScanTable().Cursor;
  cursor.SetIndexPos(indexPos);
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  int64_t rows = 0;
  for (auto _ : state) {
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) ++rows;
  }
  state.SetItemsProcessed(rows);
}

void BM_CursorScanIndexOrder200k(benchmark::State& state) {
  Scan(state, 0);
}
BENCHMARK(BM_CursorScanIndexOrder200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CursorScanPhysicalOrder200k(benchmark::State& state) {
  Scan(state, TKuraCursor::PhysicalOrder);
}
BENCHMARK(BM_CursorScanPhysicalOrder200k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
