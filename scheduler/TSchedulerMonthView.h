// TSchedulerMonthView: the selected weeks as rows of day cells.
//
//   | 月 | 火 | 水 | 木 | 金 | 土/日 |   weekday header (FHeaderH)
//   +----+----+----+----+----+-------+
//   |    |    |    |    |    |  土   |   one row per week; a compressed
//   |    |    |    |    |    +-------+   weekend shares the last column,
//   |    |    |    |    |    |  日   |   Saturday above Sunday
//
// Compression needs Saturday and Sunday adjacent, so it applies only to
// weeks starting on Monday; a hidden weekend drops both columns. Days
// outside the month of the middle selected day are shaded.
//
// Keys: Left/Right go a day (over a hidden weekend), Up/Down a week;
// PageUp/PageDown show the month before/after, on the same day of the
// month where it has one.
#pragma once

#include "scheduler/TSchedulerCellView.h"

class TSchedulerMonthView : public TSchedulerCellView {
  Q_OBJECT

 public:
  explicit TSchedulerMonthView(TScheduler& scheduler, QWidget* parent = nullptr);
  QList<QDate> VisibleDays() const override;
  QDate Month() const;  // first day of the month shown in full

 protected:
  void LayoutCells(const QRectF& r) override;
  bool IsDimmed(QDate day) const override;
  void PaintFixed(QPainter& p) override;
  QRectF CellsArea() const override;
  QDate StepTarget(QDate day, int key) const override;
  QDate PageTarget(QDate day, bool forward) override;
  bool HidesDay(QDate day) const override;

 private:
  bool Compressed() const;
  QList<int> ColumnDays()
      const;  // weekday (1..7) of each column; Saturday means Sat+Sun when compressed
  int HeaderHeight() const;
};
