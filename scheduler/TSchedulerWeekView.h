// TSchedulerWeekView: the week of the first selected day as day cells.
//
// Two columns (the first half of the week left) or one column. A compressed
// weekend puts Saturday and Sunday in one slot, each half high; this needs
// them adjacent, so it applies only to weeks starting on Monday. A hidden
// weekend leaves Saturday and Sunday out.
//
// Keys: Up/Down go to the day before/after; Left/Right to the cell beside
// in the other column (the same weekday a week away when there is none);
// PageUp/PageDown a week.
#pragma once

#include "scheduler/TSchedulerCellView.h"

class TSchedulerWeekView : public TSchedulerCellView {
  Q_OBJECT

 public:
  explicit TSchedulerWeekView(TScheduler& scheduler, QWidget* parent = nullptr);
  QList<QDate> VisibleDays() const override;

 protected:
  void LayoutCells(const QRectF& r) override;
  QString CellCaption(QDate day) const override;
  QDate StepTarget(QDate day, int key) const override;
  QDate PageTarget(QDate day, bool forward) override;
  bool HidesDay(QDate day) const override;

 private:
  // Groups of one or two days (a compressed weekend).
  QList<QList<QDate>> Groups() const;
};
