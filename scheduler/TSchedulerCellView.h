// TSchedulerCellView: the base of the views made of day cells (week, month).
//
// The subclass lays out the cells (LayoutCells); this class fills them:
//
//   +---------------------------+
//   | day caption               |  one line
//   | long event, lane 0 ======>|  events of a day or more, one lane each,
//   | long event, lane 1 ======>|  the same lane in every cell, so pieces of
//   | 9:00 timed event          |  horizontally adjacent cells join into bars
//   | 13:30 timed event         |
//   | ...                       |  more than fit: a "…" mark in the corner
//   +---------------------------+
//
// Mouse: press and drag on empty cells selects whole days (an all-day time
// range; typing then creates an all-day event in place); dragging an event
// moves it by whole days, keeping its times. Dragging the left end of an
// event's first piece or the right end of its last piece moves its start or
// finish by whole days (times kept); an event never shrinks to nothing.
//
// Keys move the selected day (an all-day range): arrows by StepTarget(),
// Shift+arrows stretch the range from where it was anchored, Home/End go
// to the first/last shown day of the week, PageUp/PageDown turn the page
// (PageTarget()). A day outside the shown page brings its page into view.
// Enter and typing are the base view's: the event editor for a selected
// event, else the in-place editor over the range.
#pragma once

#include "scheduler/TSchedulerCustomView.h"

class TSchedulerCellView : public TSchedulerCustomView {
  Q_OBJECT

 public:
  explicit TSchedulerCellView(TScheduler& scheduler, QWidget* parent = nullptr);

  QRectF DayRect(QDate day) const override;
  QDate DayAt(const QPointF& p) const;
  std::optional<QDateTime> TimeAt(const QPointF& p) const override;

 protected:
  struct TCell {
    QDate Day;
    QRectF Rect;
  };

  // Fills FCells for VisibleDays() within the rectangle r.
  virtual void LayoutCells(const QRectF& r) = 0;
  virtual QString CellCaption(QDate day) const;
  virtual bool IsDimmed(QDate) const { return false; }
  virtual void PaintFixed(QPainter&) {}  // headers outside the cells
  virtual QRectF CellsArea() const { return rect(); }
  void AddCell(QDate day, const QRectF& r) { FCells.append({day, r}); }
  const QList<TCell>& Cells() const { return FCells; }
  int LineHeight() const { return FLineH; }

  void DoLayout() override;
  void DoPaint(QPainter& p) override;
  QRect InplaceRect() const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

  // The day an arrow key leads to from day; invalid to stay.
  virtual QDate StepTarget(QDate day, int key) const = 0;
  // The day PageUp/PageDown leads to; the view may turn its page for it.
  virtual QDate PageTarget(QDate day, bool forward) = 0;
  // Days the options leave out of every page (a hidden weekend).
  virtual bool HidesDay(QDate) const { return false; }
  // The first day not hidden from day on, going by step (+1 or -1) days.
  QDate ShownDay(QDate day, int step) const;

 private:
  struct TPiece {
    qint64 Id;
    QRectF Rect;
  };
  void LayoutLongEvents(QList<int>& linesUsed);
  void LayoutTimedEvents(QList<int>& linesUsed);
  QRectF LineRect(int cell, int line) const;
  bool LineFits(int cell, int line) const;
  void PaintCell(QPainter& p, const TCell& cell);
  enum class TDrag { None, Select, Move, ResizeStart, ResizeFinish };
  TDrag EdgeAt(const QPointF& pos, qint64 hit) const;
  void DragTo(QDate day);
  QDate KeyCursor();
  bool MoveDaySelection(int key, bool extend);

  QList<TCell> FCells;
  QList<TPiece> FPieces;
  QList<int> FOverflow;  // cells with events that did not fit
  int FLineH = 18;
  TDrag FDrag = TDrag::None;
  QDate FAnchorDay;
  qint64 FDragId = 0;
  QDateTime FOrigStart;
  QDateTime FOrigFinish;
  QDate FKeyAnchor;  // the fixed end of a keyboard selection
  QDate FKeyCursor;  // the moving end
};
