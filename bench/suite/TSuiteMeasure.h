// TSuiteMeasure: wall time of one run of a case, the median of several,
// and the process's resident memory from /proc/self/status.
//
// Peak memory of one step: ResetPeak() writes "5" to /proc/self/clear_refs,
// which sets the kernel's high-water mark (VmHWM) back to the current
// resident size (VmRSS); after the step, PeakBytes() - the RSS before it is
// the growth the step caused. When the kernel refuses the reset the peak
// is that of the whole process so far, and PeakResettable() says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kura::bench {

class TSuiteMeasure {
 public:
  // Seconds that `action` took.
  static double Seconds(const std::function<void()>& action);
  // The median of `repetitions` runs of `action`; `prepare` runs before
  // each, untimed.
  static double MedianSeconds(int repetitions, const std::function<void()>& action,
                              const std::function<void(int)>& prepare = {});
  static double Median(std::vector<double> values);

  static bool ResetPeak();
  static int64_t ResidentBytes();
  static int64_t PeakBytes();

 private:
  static int64_t StatusKilobytes(const char* key);
};

}  // namespace kura::bench
