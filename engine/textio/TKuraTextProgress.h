// TKuraTextProgress: progress of a text or stream operation (the table
// maintenance operations have their own TKuraProgressSteps). When the
// callback is set it receives a whole percentage each time the percentage
// has grown by at least the step since the last report, and 100 at the end
// when that was not yet reported.
#pragma once

#include <cstdint>
#include <functional>

namespace kura {

class TKuraTextProgress {
 public:
  TKuraTextProgress(const std::function<void(int)>& onProgress, uint16_t step, int64_t total)
      : FOnProgress(onProgress), FStep(step == 0 ? 1 : step), FTotal(total) {}

  void Update(int64_t done) {
    if (!FOnProgress || FTotal <= 0) return;
    const int percent = int(done >= FTotal ? 100 : done * 100 / FTotal);
    if (percent - FLast < FStep) return;
    FLast = percent;
    FOnProgress(percent);
  }
  void Finish() {
    if (FOnProgress && FLast < 100) FOnProgress(FLast = 100);
  }

 private:
  const std::function<void(int)>& FOnProgress;
  int FStep;
  int64_t FTotal;
  int FLast = 0;
};

}  // namespace kura
