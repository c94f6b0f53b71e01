// TSuiteScanChild: the full scan of the large table, run in a fresh child
// process so that its peak memory is the scan's own.
//
// Measured in the suite's own process, the scan reuses what the allocator
// kept from earlier cases and the growth reads as nothing. The parent runs
// this program again (/proc/self/exe) as
//
//   kura_bench_suite --scan-child kura|sqlite PATH TABLE
//
// The child opens the database (our folder, or SQLite's file), opens the
// table, notes its resident size (VmRSS), scans every row reading Caption
// and Start, and prints one line:
//
//   rows seconds rss-before-bytes peak-bytes
//
// peak-bytes is VmHWM after the scan; the scan's growth is
// peak - rss-before. The child exits 0 only when the line was written.
#pragma once

#include <cstdint>
#include <string>

namespace kura::bench {

struct TSuiteScanResult {
  int64_t Rows = 0;
  double Seconds = 0;
  int64_t ResidentBefore = 0;
  int64_t Peak = 0;

  int64_t Growth() const { return Peak - ResidentBefore; }
};

class TSuiteScanChild {
 public:
  static constexpr const char* Option = "--scan-child";

  // Parent side: runs the child and reads its line; throws when the child
  // fails or says something else.
  static TSuiteScanResult Run(const std::string& engine, const std::string& path,
                              const std::string& table);
  // Child side: the program's main() after seeing Option. Returns the exit
  // status.
  static int Main(const std::string& engine, const std::string& path, const std::string& table);

 private:
  static TSuiteScanResult Scan(const std::string& engine, const std::string& path,
                               const std::string& table);
  static std::string ReadAll(int fd);
};

}  // namespace kura::bench
