// TSchedulerTimeGridView: the selected days on one horizontal time line.
//
//   | 12月14日(月)            | 12月15日(火)            |   date row
//   | 0 | 1 | 2 | ...     | 23 | 0 | 1 | ...          |   hour row
//   |   [event====]  [event==========]               |   lanes of bars
//   |        [event]                                  |
//   |<------------------ scroll bar ----------------->|
//
// Work time only shows each day's work hours (whole hours around the work
// time); work days only leaves out the days that are not work days (all
// days stay when none is). Positions map monotonically from time to x, so
// an event crossing hidden hours still draws as one bar. Drag on empty
// space selects a time range snapped to the day view's time scale; drag an
// event to move it in time, drag its left or right end to move its start or
// finish; both by whole steps of the scale, and never to nothing.
//
// Keys move the selected slot (one step of the scale): Left/Right to the
// slot before/after (over hidden hours), Shift+Left/Right stretch or shrink
// the range at its finish, Up/Down go to the day before/after at the same
// time, Home/End to the first/last shown slot of the time line,
// PageUp/PageDown a week. The selected slot is scrolled into sight.
// Without a slot in sight the keys go on from the selected event's start.
#pragma once

#include "scheduler/TSchedulerCustomView.h"

class QScrollBar;

class TSchedulerTimeGridView : public TSchedulerCustomView {
  Q_OBJECT

 public:
  explicit TSchedulerTimeGridView(TScheduler& scheduler, QWidget* parent = nullptr);

  QList<QDate> VisibleDays() const override;
  QRectF DayRect(QDate day) const override;
  std::optional<QDateTime> TimeAt(const QPointF& p) const override;
  qreal XOf(const QDateTime& t) const;
  int FirstMinute() const { return FFirstMin; }
  int LastMinute() const { return FLastMin; }
  QScrollBar* HorizontalBar() const { return FBar; }

 protected:
  void DoLayout() override;
  void DoPaint(QPainter& p) override;
  QRect InplaceRect() const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void LayoutGeometry();
  void LayoutBars();
  bool IsShownKey(qint64 key) const;
  qreal XOfKey(qint64 key) const;
  qreal DayWidth() const { return (FLastMin - FFirstMin) / 60.0 * FHourW; }
  QDateTime Snap(const QDateTime& t) const;
  void PaintHeader(QPainter& p);
  void PaintBackground(QPainter& p);
  qint64 Step() const;  // one step of the time scale, in milliseconds
  QDateTime NextSlot(const QDateTime& slot, int dir) const;
  QDateTime KeySlot(int key, const QDateTime& start);
  bool MoveTimeSelection(int key, bool extend);
  void ScrollIntoView(const QDateTime& start, const QDateTime& finish);

  QList<QDate> FDays;
  QDate FScrolledFor;  // first day the scroll position was set for
  int FFirstMin = 0;
  int FLastMin = 24 * 60;
  qreal FHourW = 48;
  int FHeaderH = 40;
  int FLaneH = 22;
  int FBarH = 16;
  QScrollBar* FBar = nullptr;
  enum class TDrag { None, Create, Move, ResizeStart, ResizeFinish } FDrag = TDrag::None;
  QDateTime FAnchor;
  qint64 FDragId = 0;
  QDateTime FOrigStart;
  QDateTime FOrigFinish;
};
