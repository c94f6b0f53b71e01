// Blob storage against SQLite on the same work, in the same run:
//   - one 10 MB blob written (one record) and read back;
//   - 10,000 records of one 2 KB blob each, written and read back.
// Durability is the same on both sides: the write phase ends with the data
// on stable storage. Ours flushes the blob file then the data file, each
// with an fdatasync before and after its header; SQLite runs in WAL mode
// with synchronous=FULL and one transaction (the WAL is synced at commit).
// Both read phases start from a cold engine cache (our block caches are
// dropped; SQLite's connection is reopened), with the operating system's
// page cache warm on both sides.
//
// Counters: "write_ratio" and "read_ratio" are our wall time over SQLite's
// for the phase (target <= 1.0); both sides are timed in every iteration.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"

namespace {

using namespace kura;
using TClock = std::chrono::steady_clock;

std::string BenchFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("kura_rbb_" + name)).string();
}

double Since(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return bytes;
}

struct TPhaseTimes {
  double Write = 0, Read = 0;
};

// --- Ours ---

class TKuraSide {
 public:
  TKuraSide() {
    std::filesystem::remove(BenchFile("t.dat"));
    std::filesystem::remove(BenchFile("t.blb"));
    TKuraFieldDefinition id, blob;
    id.FieldName = "ID";
    id.DataType = dtInteger;
    blob.FieldName = "Data";
    blob.DataType = dtBlob;
    FData.SetFileName(BenchFile("t.dat"));
    FData.SetExclusive(true);
    FData.CreateTable({id, blob});
    FBlobs.SetFileName(BenchFile("t.blb"));
    FBlobs.SetExclusive(true);
    FBlobs.CreateBlobFile(nullptr);
  }
  ~TKuraSide() {
    FData.CloseFile();
    FBlobs.CloseFile();
    std::filesystem::remove(BenchFile("t.dat"));
    std::filesystem::remove(BenchFile("t.blb"));
  }
  void Write(const std::vector<std::vector<uint8_t>>& blobs) {
    for (size_t i = 0; i < blobs.size(); ++i) {
      std::vector<uint8_t> record = FData.CreateRecord();
      FData.Fields().PutField(record, 1, TKuraValue::Integer(int32_t(i)));
      const TKuraBlobValue value[] = {{2, blobs[i]}};
      FRecords.InsertRecord(record, value);
    }
    FRecords.Flush();
  }
  size_t Read() {
    FData.FreeBuffers();
    FBlobs.FreeBuffers();
    size_t total = 0;
    std::vector<uint8_t> record = FData.CreateRecord();
    for (uint32_t n = 1; n <= FData.PhysicalRecordsUsed(); ++n) {
      FData.ReadRecord(n, record, true);  // a cursor in physical order reads ahead
      total += FRecords.LoadBlob(record, n, 2).size();
    }
    return total;
  }

 private:
  TKuraDataFile FData{"t"};
  TKuraBlobFile FBlobs{"t", 512};
  TKuraRecordBlobs FRecords{FData, FBlobs};
};

// --- SQLite ---

class TSqliteSide {
 public:
  TSqliteSide() {
    Remove();
    Open();
    Exec(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB)");
  }
  ~TSqliteSide() {
    sqlite3_close(FDb);
    Remove();
  }
  void Write(const std::vector<std::vector<uint8_t>>& blobs) {
    Exec("BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t(id, data) VALUES(?, ?)", -1, &stmt, nullptr);
    for (size_t i = 0; i < blobs.size(); ++i) {
      sqlite3_bind_int(stmt, 1, int(i));
      sqlite3_bind_blob(stmt, 2, blobs[i].data(), int(blobs[i].size()), SQLITE_STATIC);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec("COMMIT");
  }
  size_t Read() {
    sqlite3_close(FDb);
    Open();
    size_t total = 0;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT data FROM t", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 0));
      const int size = sqlite3_column_bytes(stmt, 0);
      std::vector<uint8_t> copy(bytes, bytes + size);  // ours hands out a copy as well
      total += copy.size();
    }
    sqlite3_finalize(stmt);
    return total;
  }

 private:
  void Open() {
    sqlite3_open(BenchFile("t.sqlite").c_str(), &FDb);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
  }
  void Exec(const char* sql) { sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }
  static void Remove() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(BenchFile(std::string("t.sqlite") + suffix));
    }
  }
  sqlite3* FDb = nullptr;
};

template <typename TSide>
void RunPhases(const std::vector<std::vector<uint8_t>>& blobs, TPhaseTimes& times,
               benchmark::State& state) {
  TSide side;
  auto start = TClock::now();
  side.Write(blobs);
  times.Write += Since(start);
  start = TClock::now();
  const size_t read = side.Read();
  times.Read += Since(start);
  size_t expected = 0;
  for (const auto& blob : blobs) expected += blob.size();
  if (read != expected) state.SkipWithError("read back a different size");
}

void RunBoth(benchmark::State& state, const std::vector<std::vector<uint8_t>>& blobs) {
  TPhaseTimes ours, theirs;
  for (auto _ : state) {
    RunPhases<TKuraSide>(blobs, ours, state);
    state.PauseTiming();
    RunPhases<TSqliteSide>(blobs, theirs, state);
    state.ResumeTiming();
  }
  state.counters["write_ratio"] = ours.Write / theirs.Write;
  state.counters["read_ratio"] = ours.Read / theirs.Read;
  state.counters["kura_ms"] =
      benchmark::Counter(1000 * (ours.Write + ours.Read), benchmark::Counter::kAvgIterations);
  state.counters["sqlite_ms"] =
      benchmark::Counter(1000 * (theirs.Write + theirs.Read), benchmark::Counter::kAvgIterations);
}

void BM_OneBlobOf10MB(benchmark::State& state) {
  RunBoth(state, {Bytes(10u << 20, 1)});
}
BENCHMARK(BM_OneBlobOf10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenThousandBlobsOf2KB(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> blobs;
  for (uint32_t i = 0; i < 10000; ++i) blobs.push_back(Bytes(2048, i));
  RunBoth(state, blobs);
}
BENCHMARK(BM_TenThousandBlobsOf2KB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
