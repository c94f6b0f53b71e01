/*
 * Times callables with the monotonic steady clock and reduces repeated runs to their median; the
 * untimed prepare hook lets each run start from a set-up state. Memory figures come from the
 * kernel's per-process status file, and the high-water mark can be reset through clear_refs.
 */
#include "bench/suite/TSuiteMeasure.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace kura::bench {

using TClock = std::chrono::steady_clock;

double TSuiteMeasure::Seconds(const std::function<void()>& action) {
  const auto start = TClock::now();
  action();
  return std::chrono::duration<double>(TClock::now() - start).count();
}

double TSuiteMeasure::MedianSeconds(int repetitions, const std::function<void()>& action,
                                    const std::function<void(int)>& prepare) {
  std::vector<double> runs;
  for (int i = 0; i < repetitions; ++i) {
    if (prepare) prepare(i);
    runs.push_back(Seconds(action));
  }
  return Median(std::move(runs));
}

// Empty input gives 0; {3, 1, 2} sorts to 1, 2, 3 and gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 =
// 2.5.
double TSuiteMeasure::Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool TSuiteMeasure::ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  // False when the file could not be opened or written.
  return bool(clear);
}

int64_t TSuiteMeasure::ResidentBytes() {
  return StatusKilobytes("VmRSS:") * 1024;
}

int64_t TSuiteMeasure::PeakBytes() {
  return StatusKilobytes("VmHWM:") * 1024;
}

int64_t TSuiteMeasure::StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(status, line)) {
    // A line such as "VmRSS:   1234 kB" yields 1234, as stoll skips the spaces and stops at " kB";
    // a key not found gives 0.
    if (line.compare(0, keyLength, key) == 0) return std::stoll(line.substr(keyLength));
  }
  return 0;
}

}  // namespace kura::bench
