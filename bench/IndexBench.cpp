// The index tree alone, on an index file in memory with a page cache large
// enough for the whole tree (the cost measured is the tree's, not the
// file's): INTEGER keys of a unique index (5-byte keys, 4096-byte pages).
//   - insert 1,000,000 keys in random order into an empty index;
//   - 1,000,000 point lookups of random existing keys;
//   - 100,000 keys walked in key order from a random start.
// Counters: "keys_per_second" for each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"

namespace {

using namespace kura;

constexpr int kKeys = 1'000'000;
constexpr int kScan = 100'000;

std::unique_ptr<TKuraIndexFile> NewIndexFile(const std::string& name) {
  TKuraFieldDefinition field;
  field.FieldName = "N";
  field.FieldNum = 1;
  field.DataType = 6;
  field.DataSize = 4;
  field.Offset = 25;
  auto file = std::make_unique<TKuraIndexFile>("bench");
  file->SetInMemory(true);
  file->SetFileName(name);
  file->SetExclusive(true);
  file->SetTableContext({field}, 4096, 0);
  file->CreateIndexFile();
  file->SetBufferSettings(uint64_t(1) << 30, 1'000'000);
  TKuraIndexDefinition def;
  def.KeyFieldCount = 1;
  def.KeyFields[0] = 1;
  file->AddPrimaryIndex(def);
  return file;
}

std::vector<int32_t> Shuffled(int n, uint32_t seed) {
  std::vector<int32_t> values(size_t(n), 0);
  std::iota(values.begin(), values.end(), 0);
  std::shuffle(values.begin(), values.end(), std::mt19937(seed));
  return values;
}

void Key(int32_t value, uint8_t* key) {
  key[0] = 1;
  TKuraKeyBuilder::PutSigned32(key + 1, value);
}

// One index holding keys 0 .. kKeys-1, shared by the read benchmarks.
TKuraIndexFile& FilledIndex() {
  static std::unique_ptr<TKuraIndexFile> file = [] {
    auto f = NewIndexFile("bench-filled");
    TKuraIndexTree tree(*f, 0);
    uint8_t key[5];
    for (int32_t v : Shuffled(kKeys, 7)) {
      Key(v, key);
      tree.InsertKey(key, v + 1);
    }
    return f;
  }();
  return *file;
}

void BM_IndexInsertRandom(benchmark::State& state) {
  const std::vector<int32_t> values = Shuffled(kKeys, 1);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto file = NewIndexFile("bench-insert-" + std::to_string(round++));
    state.ResumeTiming();
    TKuraIndexTree tree(*file, 0);
    uint8_t key[5];
    for (int32_t v : values) {
      Key(v, key);
      tree.InsertKey(key, v + 1);
    }
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.counters["keys_per_second"] =
      benchmark::Counter(double(kKeys) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexInsertRandom)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IndexLookupRandom(benchmark::State& state) {
  TKuraIndexFile& file = FilledIndex();
  const std::vector<int32_t> probes = Shuffled(kKeys, 2);
  int64_t found = 0;
  for (auto _ : state) {
    TKuraIndexTree tree(file, 0);
    TKuraIndexPosition pos;
    uint8_t key[5];
    for (int32_t v : probes) {
      Key(v, key);
      found += tree.FindKey(key, pos);
    }
  }
  if (found != int64_t(kKeys) * state.iterations()) state.SkipWithError("a key went missing");
  state.counters["keys_per_second"] =
      benchmark::Counter(double(kKeys) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexLookupRandom)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexScanInOrder(benchmark::State& state) {
  TKuraIndexFile& file = FilledIndex();
  std::mt19937 random(3);
  std::vector<uint8_t> key;
  int32_t record = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    TKuraIndexTree tree(file, 0);
    TKuraIndexPosition pos;
    uint8_t start[5];
    Key(int32_t(random() % (kKeys - kScan)), start);
    tree.FindKey(start, pos);
    for (int i = 0; i < kScan; ++i) {
      tree.ReadEntry(pos, key, record);
      sum += record;
      tree.Next(pos);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["keys_per_second"] =
      benchmark::Counter(double(kScan) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexScanInOrder)->Unit(benchmark::kMillisecond);

}  // namespace
