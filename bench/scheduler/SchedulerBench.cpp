// Frame cost of the scheduler views with a large storage: each iteration
// switches the view to one of two busy dates (so the layout is computed
// anew) and renders the whole control into an image. A frame budget of
// 16 ms is the aim. Run: QT_QPA_PLATFORM=offscreen kura_scheduler_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <memory>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerCustomView.h"
#include "scheduler/TSchedulerLabels.h"
#include "scheduler/TSchedulerMemoryStorage.h"

namespace {

const QDate kBusy1(2026, 12, 16);
const QDate kBusy2(2027, 3, 10);

// 50,000 events from 2020 to 2029: mostly one to three hours in the day,
// some all-day, a few lasting weeks; 300 more crowd each busy week.
TSchedulerMemoryStorage& Storage() {
  static TSchedulerMemoryStorage storage;
  if (storage.EventCount() > 0) return storage;
  QRandomGenerator rng(20261216);
  const QDate first(2020, 1, 1);
  const int days = static_cast<int>(first.daysTo(QDate(2029, 12, 31)));
  const auto& labels = TSchedulerLabels::Instance().Items();
  auto add = [&](QDate day, int kind) {
    TSchedulerEvent e;
    e.Caption = QStringLiteral("予定 %1").arg(storage.EventCount());
    e.LabelColor = labels[rng.bounded(static_cast<int>(labels.size()))].Color;
    if (kind < 90) {
      e.Start = QDateTime(day, QTime(7 + rng.bounded(13), rng.bounded(4) * 15));
      e.Finish = e.Start.addSecs(60 * (30 + rng.bounded(150)));
    } else {
      e.SetAllDay(true);
      e.Start = QDateTime(day, QTime(0, 0));
      e.Finish = e.Start.addDays(kind < 99 ? 1 + rng.bounded(3) : 7 + rng.bounded(14));
    }
    storage.AddEvent(e);
  };
  storage.BeginUpdate();
  for (int i = 0; i < 50000 - 600; ++i) add(first.addDays(rng.bounded(days)), rng.bounded(100));
  for (QDate busy : {kBusy1, kBusy2})
    for (int i = 0; i < 300; ++i) add(busy.addDays(rng.bounded(7) - 2), rng.bounded(100));
  storage.EndUpdate();
  return storage;
}

void RenderView(benchmark::State& state, TSchedulerViewMode mode) {
  TScheduler scheduler;
  scheduler.SetStorage(&Storage());
  scheduler.resize(1024, 748);
  scheduler.show();
  QImage image(scheduler.size(), QImage::Format_ARGB32_Premultiplied);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    scheduler.GoToDate(flip ? kBusy1 : kBusy2, mode);
    scheduler.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.SetLabel(QString::number(scheduler.ActiveView()->LaidOutEventCount()).toStdString() +
                 " events laid out");
}

void RangeQuery(benchmark::State& state) {
  TSchedulerMemoryStorage& storage = Storage();
  const QDateTime from(kBusy1, QTime(0, 0));
  for (auto _ : state) benchmark::DoNotOptimize(storage.EventsInRange(from, from.addDays(7)));
}

}  // namespace

BENCHMARK_CAPTURE(RenderView, Day, TSchedulerViewMode::Day)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderView, WorkWeek, TSchedulerViewMode::WorkWeek)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderView, Week, TSchedulerViewMode::Week)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderView, Month, TSchedulerViewMode::Month)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderView, TimeGrid, TSchedulerViewMode::TimeGrid)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderView, Year, TSchedulerViewMode::Year)->Unit(benchmark::kMillisecond);
BENCHMARK(RangeQuery)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
