/*
 * Throttles progress reports to steps of 5 percent and reports 100 once at the end if not already
 * reached.
 */
#include "sql/dml/TKuraDmlProgress.h"

namespace kura {

void TKuraDmlProgress::Report(int percent) {
  FLast = percent;
  FReported100 = percent >= 100;
  FEvents.OnProgress(percent);
}

void TKuraDmlProgress::Step() {
  // Nothing is reported without a handler or without rows.
  if (!FEvents.OnProgress || FTotal <= 0) return;
  const int percent = int(FCounter * 100 / FTotal);
  ++FCounter;
  if (percent >= FLast + 100 / kSteps) Report(percent);
}

void TKuraDmlProgress::Done() {
  if (FEvents.OnProgress && !FReported100) Report(100);
}

}  // namespace kura
