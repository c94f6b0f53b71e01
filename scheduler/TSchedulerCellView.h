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
// moves it by whole days, keeping its times.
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

  QList<TCell> FCells;
  QList<TPiece> FPieces;
  QList<int> FOverflow;  // cells with events that did not fit
  int FLineH = 18;
  enum class TDrag { None, Select, Move } FDrag = TDrag::None;
  QDate FAnchorDay;
  qint64 FDragId = 0;
  QDateTime FOrigStart;
  QDateTime FOrigFinish;
};
