// Cost of raising and catching an engine error, the path every failed
// lookup and navigation past the ends takes.
#include <benchmark/benchmark.h>

#include "engine/error/TKuraErrorState.h"

static void BM_RaiseAndCatchEngineError(benchmark::State& state) {
  for (auto _ : state) {
    try {
      kura::KuraRaise(kura::KURA_KEYVIOL, {.TableName = "SchedulerTable", .IndexName = "ByStart"});
    } catch (const kura::EKuraEngineError& e) {
      benchmark::DoNotOptimize(e.ErrorCode());
    }
  }
}
BENCHMARK(BM_RaiseAndCatchEngineError);
