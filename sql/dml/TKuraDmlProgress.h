// TKuraDmlProgress: the percentages a data manipulation statement reports
// while it works through its rows. A row counter starts at 1; the
// percentage trunc(counter / total x 100) is reported when it reaches the
// last report plus the step (100 div 20 steps), and 100 at the end unless
// that was the last report. The callback stops the statement by throwing
// EKuraAbort, which the statement takes as an abort, not an error.
#pragma once

#include <cstdint>

#include "sql/core/TKuraSqlContext.h"

namespace kura {

class TKuraDmlProgress {
 public:
  static constexpr int kSteps = 20;

  TKuraDmlProgress(const TKuraSqlEvents& events, int64_t total) : FEvents(events), FTotal(total) {}

  void Step();
  void Done();

 private:
  void Report(int percent);

  const TKuraSqlEvents& FEvents;
  int64_t FTotal;
  int64_t FCounter = 1;
  int FLast = 0;
  bool FReported100 = false;
};

}  // namespace kura
