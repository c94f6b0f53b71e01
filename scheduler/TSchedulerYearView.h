// TSchedulerYearView: the year of the first selected day, a month a row.
//
//   |    | 月 火 水 木 金 土 日 月 火 ... (37 columns)
//   | 1月|       1  2  3  4  5  6 ...     day cells, aligned by weekday so
//   | 2月|                1  2  3 ...     every column is one weekday
//   ...
//   |12月| ...
//
// A month's first day sits in the column of its weekday (by the start of
// week), so a row needs at most 6 + 31 = 37 columns. Events show as bars
// in lanes under the day numbers, joined across the days of a month row;
// with all-day events only, events shorter than a day are left out.
// Clicking a day selects it (and an all-day range over it, so typing
// creates an all-day event there); double-clicking opens it in the day view.
//
// Keys move the selected day: Left/Right a day, Up/Down a month (the same
// day of the month, or its last), Shift+arrows stretch the selection from
// its anchor (at most the control's limit of selected days), Home/End go
// to the first/last day of the month row, PageUp/PageDown a year. Enter
// opens the in-place editor over the selected days (or the editor of a
// selected event).
#pragma once

#include "scheduler/TSchedulerCustomView.h"

class TSchedulerYearView : public TSchedulerCustomView {
  Q_OBJECT

 public:
  static constexpr int kColumns = 37;

  explicit TSchedulerYearView(TScheduler& scheduler, QWidget* parent = nullptr);

  QList<QDate> VisibleDays() const override;
  QRectF DayRect(QDate day) const override;
  QDate DayAt(const QPointF& p) const;
  int Year() const;
  // Column 0..36 of a day in its month row.
  static int ColumnOf(QDate day, Qt::DayOfWeek weekStart);

 protected:
  void DoLayout() override;
  void DoPaint(QPainter& p) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  QRect InplaceRect() const override;

 private:
  // An event with its days worked out once per layout, not once per month.
  struct TSpan {
    const TSchedulerEvent* Event;
    QDate First;
    QDate Last;
  };
  void LayoutMonth(int month, const QList<TSpan>& spans);
  void PaintGrid(QPainter& p);
  void PaintDayCell(QPainter& p, QDate day);  // fill and number; borders come later
  void PaintCellBorders(QPainter& p);
  QColor DayTextColor(int dayOfWeek, bool holiday) const;
  void SelectDayRange(QDate anchor, QDate cursor);
  QDate KeyTarget(QDate day, int key) const;
  bool MoveDaySelection(int key, bool extend);

  int FYear = 2000;
  qreal FLeftW = 40;
  qreal FHeaderH = 20;
  qreal FCellW = 20;
  qreal FRowH = 40;
  int FNumberH = 14;
  int FBarH = 6;
  QDate FKeyAnchor;  // the fixed end of a keyboard selection
  QDate FKeyCursor;  // the moving end
};
