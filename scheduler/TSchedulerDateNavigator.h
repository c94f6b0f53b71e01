// TSchedulerDateNavigator: a grid of month calendars for picking days.
//
// RowCount x ColumnCount months from FirstMonth(), today framed, holidays,
// Sundays in red and Saturdays in blue, selected days highlighted. The
// narrow strip left of each week row selects the whole week.
//
// Mouse: press on a day selects it, dragging extends the range from the
// pressed day, Shift+click extends from the anchor, Ctrl+click adds or
// removes one day; the arrows in the top corners page by a month.
// Keyboard: arrows move by a day or a week, PageUp/PageDown by a month,
// Shift extends. Each user selection emits RangeSelected with its kind; the
// owner applies it and calls SetSelectedDays back. SelectionChanged fires
// on every change of the highlighted days, whoever made it.
//
// Days with events (from the storage, if one is set) show in bold.
//
// The navigator's date is its first selected day.
#pragma once

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerOptions.h"
#include "scheduler/TSchedulerStorage.h"

class TSchedulerDateNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit TSchedulerDateNavigator(QWidget* parent = nullptr);

  int RowCount() const { return FRowCount; }
  int ColumnCount() const { return FColumnCount; }
  void SetRowCount(int rows);
  void SetColumnCount(int columns);
  void SetStartOfWeek(Qt::DayOfWeek day);
  void SetHolidays(const TSchedulerHolidays* holidays);
  void SetStorage(TSchedulerStorage* storage);  // not owned, may be null
  // The shown days that have at least one event.
  QSet<QDate> BusyDays() const;
  void SetToday(QDate today);  // for tests; defaults to the current date
  QDate Today() const;

  void SetSelectedDays(const QList<QDate>& days);
  const QList<QDate>& SelectedDays() const { return FSelected; }
  QDate Date() const { return FSelected.isEmpty() ? QDate() : FSelected.first(); }
  QDate FirstMonth() const { return FFirstMonth; }
  void SetFirstMonth(QDate month);

  QRect DayRect(QDate day) const;  // empty when not shown
  QRect WeekStripRect(QDate day) const;
  QDate DateAt(const QPoint& p) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void RangeSelected(QDate first, QDate last, TSchedulerSelectKind kind);
  void DaysSelected(const QList<QDate>& days);  // a non-contiguous Ctrl+click selection
  void SelectionChanged(QDate first, QDate last);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  struct TMetrics {
    int CellW, CellH, StripW, TitleH, BlockW, BlockH;
  };
  TMetrics Metrics() const;
  QRect BlockRect(int index) const;
  QDate MonthOfBlock(int index) const { return FFirstMonth.addMonths(index); }
  int RowOfDay(QDate day, QDate month) const;
  void PaintBlock(QPainter& p, int index, const QSet<QDate>& busy) const;
  void PaintDay(QPainter& p, const QRect& r, QDate day, bool busy) const;
  bool HandleArrowClick(const QPoint& pos);
  QDate WeekAt(const QPoint& pos) const;
  void DragTo(QDate day);
  void EmitRange(QDate first, QDate last, TSchedulerSelectKind kind);
  void MoveCursor(int days, bool extend);
  void EnsureVisible(QDate day);

  int FRowCount = 2;
  int FColumnCount = 1;
  Qt::DayOfWeek FStartOfWeek = Qt::Monday;
  QPointer<const TSchedulerHolidays> FHolidays;
  QPointer<TSchedulerStorage> FStorage;  // cleared if the list is destroyed first
  QDate FToday;
  QDate FFirstMonth;
  QList<QDate> FSelected;
  QDate FAnchor;
  QDate FCursor;
  bool FDragging = false;
  TSchedulerSelectKind FDragKind = TSchedulerSelectKind::Days;
};
