// TSchedulerDayView: the selected days as columns on a vertical time ruler.
//
// Also the work-week view (the control selects the week's work days).
//
//   +-------+----------------+----------------+--+
//   |       | day header     | day header     |  |  FHeaderH (0 when hidden)
//   +-------+----------------+----------------+--+
//   |       | all-day lanes                   |sb|  FAllDayH, own scroll bar
//   +-------+----------------+----------------+--+
//   | ruler | time rows of TimeScale minutes  |sb|  from FContentTop, scrolled
//   |       | between FFirstMin and FLastMin  |  |  by FBar in pixels
//   +-------+---------------------------------+--+
//
// Timed events sit side by side where they overlap (TSchedulerOverlapLayout
// per day), leaving a strip at the right of each column free for clicks.
// Events of a whole day or longer go to the all-day lanes, or into the
// columns when DayOptions().AllDayEventsInContent is set.
//
// Mouse: drag on empty time selects a range (snapped to the scale); typing
// then opens the in-place editor. Drag an event to move it (also to another
// column), drag its top or bottom edge to resize; the storage is written
// once, on release. Keys: Up/Down move the selected range by a row (with
// Shift they stretch it), Left/Right move it by a day. In the all-day area a drag selects whole
// days and an event moves by days.
#pragma once

#include <QTimer>

#include "scheduler/TSchedulerCustomView.h"

class QScrollBar;

class TSchedulerDayView : public TSchedulerCustomView {
  Q_OBJECT

 public:
  explicit TSchedulerDayView(TScheduler& scheduler, QWidget* parent = nullptr);

  QList<QDate> VisibleDays() const override;
  QRectF DayRect(QDate day) const override;
  std::optional<QDateTime> TimeAt(const QPointF& p) const override;
  // Where a time of a visible day is drawn (y of its row top), after scrolling.
  qreal YOf(QDate day, QTime time) const;
  QPointF PointOf(const QDateTime& t) const;  // centre of the column at that time
  QRectF AllDayArea() const;
  int FirstMinute() const { return FFirstMin; }
  int LastMinute() const { return FLastMin; }
  int RowHeight() const { return FRowH; }
  void ScrollToTime(QTime t);
  QScrollBar* VerticalBar() const { return FBar; }

 protected:
  void DoLayout() override;
  void DoPaint(QPainter& p) override;
  QRect InplaceRect() const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  enum class TDrag { None, Create, CreateAllDay, Move, ResizeTop, ResizeBottom, MoveAllDay };
  struct TPiece {
    qint64 Id;
    QRectF Rect;
    QDate Day;
    bool AllDay;
  };

  void LayoutGeometry();
  void LayoutAllDay(const QList<const TSchedulerEvent*>& longEvents);
  void LayoutDay(int column, const QList<const TSchedulerEvent*>& events);
  bool InContent(const TSchedulerEvent& e) const;
  int ColumnOf(QDate day) const { return static_cast<int>(FDays.indexOf(day)); }
  qreal ColumnX(int column) const { return FRulerW + column * FColW; }
  qreal YOfMinute(int minute) const;  // minute of the day, may be 1440
  QRectF ContentViewport() const;
  QDate DayAtX(qreal x) const;
  QDateTime SnapDown(const QDateTime& t) const;
  QString EventText(const TSchedulerEvent& e, bool allDay, qreal width) const;

  void PaintHeader(QPainter& p);
  void PaintContentBackground(QPainter& p);
  void PaintRuler(QPainter& p);
  void PaintAllDay(QPainter& p);
  void PaintTimeSelection(QPainter& p);
  void PaintNowLine(QPainter& p);
  void PaintPieces(QPainter& p, bool allDay);

  bool MoveTimeSelection(int key, bool extend);
  void BeginDrag(const QPointF& pos, qint64 hit);
  void DragTo(const QPointF& pos);
  void FinishDrag();

  QList<QDate> FDays;
  QList<TPiece> FPieces;
  int FFirstMin = 0;
  int FLastMin = 24 * 60;
  int FScale = 30;
  int FRowH = 20;
  int FLineH = 18;
  int FHeaderH = 20;
  int FAllDayH = 22;
  int FAllDayLanes = 0;
  int FContentTop = 42;
  qreal FRulerW = 50;
  qreal FColW = 100;
  int FScrollW = 16;
  QScrollBar* FBar = nullptr;
  QScrollBar* FAllDayBar = nullptr;
  bool FScrolledToWork = false;
  QTimer FClock;

  TDrag FDrag = TDrag::None;
  qint64 FDragId = 0;
  QDateTime FAnchor;
  QDateTime FPressTime;
  QDateTime FOrigStart;
  QDateTime FOrigFinish;
};
