// TScheduler: the calendar control — views, date navigator, control box.
//
// Usage:
//   auto* s = new TScheduler(parent);
//   s->SetStorage(myStorage);                 // else an in-memory storage
//   s->SetControlBoxWidget(panel);            // hosted under the navigator
//   s->DateNavigator()->SetRowCount(2);
//   s->SetBeforeDeleting([](const TSchedulerEvent& e) { return askUser(e); });
//   connect(s, &TScheduler::DateNavigatorSelectionChanged, ...);
//   s->SelectDays({d - 1, d, d + 1}, TSchedulerSelectKind::Days);
//   s->SetViewMode(TSchedulerViewMode::Week);
//
// Layout: the active view beside the navigation area (navigator above the
// control box); ViewOptions().ViewPosition puts the views left or right.
//
// Selection rules (the selected days are the navigator's highlighted days):
//   - Day view shows the selected days as columns; WorkWeek is the day view
//     showing the work days of a week.
//   - Week view shows the week of the first selected day; Month view the
//     selected weeks (GoToDate in Month mode selects the weeks of that month).
//   - TimeGrid shows the selected days on a horizontal time line; Year the
//     year of the first selected day.
//   - Selecting days while the week or month view is active switches to the
//     day view; selecting one week from the day view switches to the week
//     view, several weeks to the month view.
// Every change of the selected days emits DateNavigatorSelectionChanged
// once with the first and last selected day; the first selection made on
// the control is reported even if it equals the initial one (today).
//
// Deleting: Delete key, context menu and the editor all go through
// DeleteEvent(id), which asks the before-deleting hook first; storage
// deletions made by the program itself bypass it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "scheduler/TSchedulerEvent.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerOptions.h"
#include "scheduler/TSchedulerSelection.h"

class QBoxLayout;
class QStackedWidget;
class TSchedulerCustomView;
class TSchedulerDateNavigator;
class TSchedulerMemoryStorage;
class TSchedulerStorage;

class TScheduler : public QWidget {
  Q_OBJECT

 public:
  using TBeforeDeleting = std::function<bool(const TSchedulerEvent&)>;

  explicit TScheduler(QWidget* parent = nullptr);
  ~TScheduler() override;

  // Storage: not owned; null restores the built-in in-memory storage.
  void SetStorage(TSchedulerStorage* storage);
  TSchedulerStorage* Storage() const;
  void SetHolidays(const TSchedulerHolidays* holidays);  // not owned, may be null
  const TSchedulerHolidays* Holidays() const { return FHolidays.data(); }

  // Views.
  TSchedulerViewMode ViewMode() const { return FViewMode; }
  void SetViewMode(TSchedulerViewMode mode);
  bool IsViewActive(TSchedulerViewMode mode) const { return FViewMode == mode; }
  TSchedulerCustomView* ActiveView() const;
  TSchedulerCustomView* View(TSchedulerViewMode mode) const;

  // View options; each setter repaints what it affects.
  const TSchedulerDayOptions& DayOptions() const { return FDayOptions; }
  void SetDayOptions(const TSchedulerDayOptions& o);
  const TSchedulerWeekOptions& WeekOptions() const { return FWeekOptions; }
  void SetWeekOptions(const TSchedulerWeekOptions& o);
  const TSchedulerMonthOptions& MonthOptions() const { return FMonthOptions; }
  void SetMonthOptions(const TSchedulerMonthOptions& o);
  const TSchedulerTimeGridOptions& TimeGridOptions() const { return FTimeGridOptions; }
  void SetTimeGridOptions(const TSchedulerTimeGridOptions& o);
  const TSchedulerYearOptions& YearOptions() const { return FYearOptions; }
  void SetYearOptions(const TSchedulerYearOptions& o);
  const TSchedulerViewOptions& ViewOptions() const { return FViewOptions; }
  void SetViewOptions(const TSchedulerViewOptions& o);
  // Process-wide: the most all-day event lines the day view's all-day area
  // shows before it scrolls; 0 is automatic (half of the lines that fit).
  static int MaxAllDayLines();
  static void SetMaxAllDayLines(int lines);

  // Navigation area.
  TSchedulerDateNavigator* DateNavigator() const { return FNavigator; }
  void SetDateNavigatorVisible(bool visible);
  bool IsDateNavigatorVisible() const;
  void SetControlBoxWidget(QWidget* widget);  // reparented and owned from now on
  QWidget* ControlBoxWidget() const { return FControlBoxWidget; }
  void SetControlBoxVisible(bool visible);
  bool IsControlBoxVisible() const;

  // Selection.
  void GoToDate(QDate date);
  void GoToDate(QDate date, TSchedulerViewMode mode);
  void SelectDays(const QList<QDate>& days, TSchedulerSelectKind kind);
  void SelectWorkDays(QDate dayInWeek);
  void SelectTime(const QDateTime& start, const QDateTime& finish, bool allDay = false);
  const TSchedulerSelection& Selection() const { return FSelection; }
  QList<QDate> SelectedDays() const { return FSelection.Days(); }
  QDate FirstSelectedDay() const { return FSelection.First(); }
  QDate NavigatorDate() const { return FSelection.First(); }

  // Events.
  qint64 SelectedEventId() const { return FSelectedEventId; }
  void SelectEvent(qint64 id);
  // Creates an event over the selected time range with the caption; returns
  // its ID (0 when nothing was created).
  qint64 CreateEventInSelection(const QString& caption);
  bool MoveEvent(qint64 id, const QDateTime& newStart);
  bool ResizeEvent(qint64 id, const QDateTime& newStart, const QDateTime& newFinish);
  bool DeleteEvent(qint64 id);  // asks the before-deleting hook
  bool DeleteSelectedEvent();
  void SetBeforeDeleting(TBeforeDeleting hook) { FBeforeDeleting = std::move(hook); }
  // Opens the event editor (non-blocking); for 0 a new event over the
  // selected time range. Returns the dialog, owned by the scheduler.
  QWidget* EditEvent(qint64 id);

 signals:
  void DateNavigatorSelectionChanged(QDate first, QDate last);
  void ViewModeChanged(TSchedulerViewMode mode);
  void TimeSelectionChanged(const QDateTime& start, const QDateTime& finish);
  void EventSelected(qint64 id);
  void EventCreated(qint64 id);
  void EventModified(qint64 id);
  void EventDeleted(qint64 id);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void BuildLayout();
  void ApplyViewPosition();
  void ApplySelection(const TSchedulerSelection& s, bool adjustView);
  void SelectForMode(TSchedulerViewMode mode, QDate anchor);
  void ActivateView(TSchedulerViewMode mode);
  void RefreshViews();
  void OnNavigatorSelection(QDate first, QDate last, TSchedulerSelectKind kind);

  std::unique_ptr<TSchedulerMemoryStorage> FOwnStorage;
  QPointer<TSchedulerStorage> FStorage;
  QPointer<const TSchedulerHolidays> FHolidays;  // cleared if the list is destroyed first
  TSchedulerViewMode FViewMode = TSchedulerViewMode::Day;
  TSchedulerDayOptions FDayOptions;
  TSchedulerWeekOptions FWeekOptions;
  TSchedulerMonthOptions FMonthOptions;
  TSchedulerTimeGridOptions FTimeGridOptions;
  TSchedulerYearOptions FYearOptions;
  TSchedulerViewOptions FViewOptions;
  TSchedulerSelection FSelection;
  qint64 FSelectedEventId = 0;
  TBeforeDeleting FBeforeDeleting;

  QBoxLayout* FLayout = nullptr;
  QStackedWidget* FStack = nullptr;
  QWidget* FNavigationArea = nullptr;
  TSchedulerDateNavigator* FNavigator = nullptr;
  QWidget* FControlBox = nullptr;
  QPointer<QWidget> FControlBoxWidget;
  QList<TSchedulerCustomView*> FViews;  // indexed by TSchedulerViewMode (WorkWeek shares Day)
  bool FSyncingNavigator = false;
  bool FSelectionReported = false;
};
