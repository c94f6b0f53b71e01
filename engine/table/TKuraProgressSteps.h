// TKuraProgressSteps: the progress reports of a maintenance operation:
// percent done in whole steps of the events' ProgressPercent (each step
// once, rising), and 100 once the work is complete.
#pragma once

#include <cstdint>

#include "engine/table/TKuraMaintenanceEvents.h"

namespace kura {

class TKuraProgressSteps {
 public:
  TKuraProgressSteps(const TKuraMaintenanceEvents& events, uint64_t total)
      : FEvents(events), FTotal(total) {}

  void Advance(uint64_t done) {
    if (!FEvents.OnProgress || FTotal == 0) return;
    const int step = FEvents.ProgressPercent == 0 ? 100 : FEvents.ProgressPercent;
    const int percent = int(done * 100 / FTotal) / step * step;
    if (percent <= FLast || percent >= 100) return;
    FLast = percent;
    FEvents.OnProgress(percent);
  }
  void Finish() {
    if (FEvents.OnProgress) FEvents.OnProgress(100);
  }

 private:
  const TKuraMaintenanceEvents& FEvents;
  uint64_t FTotal;
  int FLast = 0;
};

}  // namespace kura
