// The block cache against the physical limits: reading cached blocks
// against copying the same bytes out of one array, and writing a table
// sequentially through the cache against one large pwrite of the same bytes.
// Each benchmark reports the ratio to its limit as the counter "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraBufferedFile.h"

namespace {

using namespace kura;
// Thread CPU time: the machine may be shared, and both sides of a ratio
// must be measured the same way.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Blocks stored exactly as they are in memory, like unencrypted records.
class TPlainBlock : public TKuraBuffer {
 public:
  using TKuraBuffer::TKuraBuffer;
  const unsigned char* DiskImage() const override { return FBuffer.data(); }
};

class TBenchFile : public TKuraBufferedFile {
 public:
  TBenchFile(uint32_t blockSize, uint32_t maxBuffers)
      : FBlockSize(blockSize), FMaxBuffers(maxBuffers) {}

  std::unique_ptr<TKuraBuffer> CreateBuffer() override {
    return std::make_unique<TPlainBlock>(*this, FBlockSize);
  }
  [[noreturn]] void RaiseBufferCorrupt() override { KuraRaise(KURA_FILECORRUPT); }
  uint32_t IOBlockSize() const override { return FBlockSize; }
  uint32_t BufferSize() const override { return FBlockSize; }
  int64_t HeaderSize() const override { return 512; }
  uint32_t IOBlocksUsed() const override { return FUsed; }
  void IncIOBlocksUsed() override { ++FUsed; }
  void ReadHeader() override {}
  void WriteHeader() override {}
  uint32_t GetMaxBufferCount() override { return FMaxBuffers; }
  void Reset() { FUsed = 0; }

 private:
  uint32_t FBlockSize;
  uint32_t FMaxBuffers;
  uint32_t FUsed = 0;
};

// Files live in memory-backed /dev/shm when there is one, so that disk
// write-back on a shared machine does not drown what is being compared.
std::string BenchPath(const char* name) {
  std::filesystem::path folder = "/dev/shm";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    folder = std::filesystem::temp_directory_path();
  return (folder / name).string();
}

void Append(TBenchFile& file, const unsigned char* bytes, uint32_t blockSize) {
  TKuraBuffer* b = nullptr;
  file.GetBuffer(nullptr, 0, file.IOBlocksUsed() + 1, false, 0, b);
  std::memcpy(b->Data(), bytes, blockSize);
  b->SetDirty();
  file.PutBuffer(b);
}

// Random reads of blocks that are all cached, copying each block out.
// Arguments: block size, cached blocks (64 is the default blob cache,
// 8192 the largest count the settings allow).
void BM_CachedBlockRandomRead(benchmark::State& state) {
  const auto blockSize = static_cast<uint32_t>(state.range(0));
  const auto blocks = static_cast<uint32_t>(state.range(1));
  TBenchFile file(blockSize, blocks);
  file.SetFileName(BenchPath("kura_bench_cache.dat"));
  file.CreateFile();
  std::vector<unsigned char> source(static_cast<size_t>(blocks) * blockSize, 7);
  for (uint32_t n = 0; n < blocks; ++n) Append(file, source.data() + n * blockSize, blockSize);
  file.FlushBuffers();
  std::mt19937 random(42);
  std::vector<uint32_t> order(1 << 16);
  for (uint32_t& n : order) n = static_cast<uint32_t>(random() % blocks) + 1;
  std::vector<unsigned char> out(blockSize);

  double started = CpuSeconds();
  size_t i = 0;
  for (auto _ : state) {
    TKuraBuffer* b = nullptr;
    file.GetBuffer(nullptr, 0, order[i++ & 0xFFFF], false, 0, b);
    std::memcpy(out.data(), b->Data(), blockSize);
    file.PutBuffer(b);
    benchmark::DoNotOptimize(out.data());
  }
  double cached = (CpuSeconds() - started) / static_cast<double>(state.iterations());

  // The limit: the same copies straight out of one array.
  const size_t rounds = state.iterations();
  started = CpuSeconds();
  for (size_t k = 0; k < rounds; ++k) {
    std::memcpy(out.data(), source.data() + (order[k & 0xFFFF] - 1) * size_t{blockSize}, blockSize);
    benchmark::DoNotOptimize(out.data());
  }
  double limit = (CpuSeconds() - started) / static_cast<double>(rounds);
  state.counters["ratio"] = cached / limit;
  file.CloseFile();
  std::filesystem::remove(file.FileName());
}
BENCHMARK(BM_CachedBlockRandomRead)->Args({512, 64})->Args({512, 8192})->Args({4096, 8192});

// 100 MB appended block by block through the cache of an exclusive file
// (each iteration starts from an empty file), against one pwrite.
void BM_SequentialWrite100MB(benchmark::State& state) {
  const uint32_t blockSize = 4096;
  const uint32_t blocks = 100 * 1024 * 1024 / blockSize;
  const auto cacheBlocks = static_cast<uint32_t>(state.range(0));
  std::vector<unsigned char> data(static_cast<size_t>(blocks) * blockSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31);
  TBenchFile file(blockSize, cacheBlocks);
  file.SetFileName(BenchPath("kura_bench_seq.dat"));
  file.CreateFile();
  int fd = ::open(BenchPath("kura_bench_pwrite.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);

  double cached = 0, limit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    file.FreeBuffers();
    file.Reset();
    file.Truncate(0);
    if (ftruncate(fd, 0) != 0) state.SkipWithError("ftruncate");
    state.ResumeTiming();
    double started = CpuSeconds();
    for (uint32_t n = 0; n < blocks; ++n)
      Append(file, data.data() + size_t{n} * blockSize, blockSize);
    file.FlushBuffers();
    cached += (CpuSeconds() - started);

    state.PauseTiming();
    started = CpuSeconds();
    if (pwrite(fd, data.data(), data.size(), 512) != static_cast<ssize_t>(data.size())) {
      state.SkipWithError("pwrite");
    }
    limit += (CpuSeconds() - started);
    state.ResumeTiming();
  }
  state.counters["ratio"] = cached / limit;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
  ::close(fd);
  file.CloseFile();
  std::filesystem::remove(file.FileName());
  std::filesystem::remove(BenchPath("kura_bench_pwrite.dat"));
}
BENCHMARK(BM_SequentialWrite100MB)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
