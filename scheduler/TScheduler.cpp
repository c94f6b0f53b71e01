/*
 * Runs the calendar control: a stack of five view widgets beside a navigation area that holds the
 * date navigator and a control box, sharing one selection of days and time range, one view mode,
 * the option sets and one event storage. Selection changes from the navigator, the keyboard and
 * the program all pass through ApplySelection, which keeps the time range, may switch the view to
 * suit the kind of selection, mirrors the days into the navigator and invalidates every view.
 * SetViewMode and GoToDate first pick the days a mode shows around an anchor day (SelectForMode),
 * then make that mode's widget current (ActivateView). Event changes go to the storage and are
 * announced by signals only after the storage accepts them.
 */
#include "scheduler/TScheduler.h"

#include <QBoxLayout>
#include <QEvent>
#include <QStackedWidget>

#include "scheduler/TSchedulerDateNavigator.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerDayView.h"
#include "scheduler/TSchedulerEventEditor.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerLabels.h"
#include "scheduler/TSchedulerMemoryStorage.h"
#include "scheduler/TSchedulerMonthView.h"
#include "scheduler/TSchedulerTimeGridView.h"
#include "scheduler/TSchedulerWeekView.h"
#include "scheduler/TSchedulerYearView.h"

namespace {

// Shared by every scheduler in the process; SetMaxAllDayLines keeps it at 0 or above.
int gMaxAllDayLines = 0;

// The view widget that shows a mode; the work week is the day view.
int ViewIndex(TSchedulerViewMode mode) {
  // The indexes follow the order in which BuildLayout fills FViews, so the two must change
  // together.
  switch (mode) {
    case TSchedulerViewMode::Day:
    case TSchedulerViewMode::WorkWeek:
      return 0;
    case TSchedulerViewMode::Week:
      return 1;
    case TSchedulerViewMode::Month:
      return 2;
    case TSchedulerViewMode::TimeGrid:
      return 3;
    case TSchedulerViewMode::Year:
      return 4;
  }
  // Reached only for a value outside the enumerators; it falls back to the day view.
  return 0;
}

}  // namespace

TScheduler::TScheduler(QWidget* parent)
    : QWidget(parent), FOwnStorage(std::make_unique<TSchedulerMemoryStorage>()) {
  // BuildLayout must run first, because SetStorage passes the storage on to FNavigator.
  BuildLayout();
  // A null storage installs FOwnStorage and connects its Changed signal.
  SetStorage(nullptr);
  connect(&TSchedulerLabels::Instance(), &TSchedulerLabels::Changed, this,
          &TScheduler::RefreshViews);
  const QDate today = QDate::currentDate();
  // Set directly rather than through ApplySelection, so no signal is emitted here and
  // FSelectionReported stays false until the first real selection.
  FSelection.SelectDays({today}, TSchedulerSelectKind::Days, FViewOptions.StartOfWeek);
  FNavigator->SetSelectedDays(FSelection.Days());
}

TScheduler::~TScheduler() = default;

void TScheduler::BuildLayout() {
  FLayout = new QBoxLayout(QBoxLayout::LeftToRight, this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(2);
  FStack = new QStackedWidget(this);
  // Each view gets the scheduler by reference; the list order is the one ViewIndex relies on.
  FViews = {new TSchedulerDayView(*this), new TSchedulerWeekView(*this),
            new TSchedulerMonthView(*this), new TSchedulerTimeGridView(*this),
            new TSchedulerYearView(*this)};
  for (TSchedulerCustomView* v : FViews) FStack->addWidget(v);
  FNavigationArea = new QWidget(this);
  auto* nav = new QVBoxLayout(FNavigationArea);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(2);
  FNavigator = new TSchedulerDateNavigator(FNavigationArea);
  FNavigator->setObjectName(QStringLiteral("DateNavigator"));
  FControlBox = new QWidget(FNavigationArea);
  FControlBox->setObjectName(QStringLiteral("ControlBox"));
  auto* box = new QVBoxLayout(FControlBox);
  box->setContentsMargins(0, 0, 0, 0);
  nav->addWidget(FNavigator, 0, Qt::AlignHCenter);
  nav->addWidget(FControlBox, 1);
  // The navigation area is never narrower than the navigator, and the Maximum policy keeps it from
  // taking more width than that, so the views get the rest.
  FNavigationArea->setMinimumWidth(FNavigator->sizeHint().width());
  FNavigationArea->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  // Adds the stack and the navigation area to FLayout in the order that FViewOptions.ViewPosition
  // asks for.
  ApplyViewPosition();
  connect(FNavigator, &TSchedulerDateNavigator::RangeSelected, this,
          &TScheduler::OnNavigatorSelection);
  connect(FNavigator, &TSchedulerDateNavigator::DaysSelected, this,
          [this](const QList<QDate>& days) { SelectDays(days, TSchedulerSelectKind::Days); });
}

void TScheduler::ApplyViewPosition() {
  // Both widgets are taken out and added again, because only the order in which they are added
  // sets the side each one sits on.
  FLayout->removeWidget(FStack);
  FLayout->removeWidget(FNavigationArea);
  const bool left = FViewOptions.ViewPosition == TSchedulerViewPosition::Left;
  // The stack gets stretch 1 and the navigation area 0, so any spare width goes to the views
  // whatever the order.
  FLayout->addWidget(left ? static_cast<QWidget*>(FStack) : FNavigationArea, left ? 1 : 0);
  FLayout->addWidget(left ? FNavigationArea : static_cast<QWidget*>(FStack), left ? 0 : 1);
}

void TScheduler::SetStorage(TSchedulerStorage* storage) {
  // Only the signals from the old storage to this control are cut; other listeners on that storage
  // keep theirs.
  if (FStorage) disconnect(FStorage, nullptr, this, nullptr);
  FStorage = storage ? storage : FOwnStorage.get();
  connect(FStorage, &TSchedulerStorage::Changed, this, &TScheduler::RefreshViews);
  FNavigator->SetStorage(FStorage);
  // Event IDs belong to a storage, so the selected event is cleared rather than kept as an ID in
  // the new one.
  FSelectedEventId = 0;
  RefreshViews();
}

TSchedulerStorage* TScheduler::Storage() const {
  return FStorage;
}

void TScheduler::SetHolidays(const TSchedulerHolidays* holidays) {
  // The QPointer is null if the old list has already been destroyed, and then there is nothing to
  // disconnect.
  if (FHolidays) disconnect(FHolidays.data(), nullptr, this, nullptr);
  FHolidays = holidays;
  if (FHolidays)
    connect(FHolidays.data(), &TSchedulerHolidays::Changed, this, [this] {
      // Holidays are painted in both the navigator and the views, so both are refreshed.
      FNavigator->update();
      RefreshViews();
    });
  FNavigator->SetHolidays(holidays);
  RefreshViews();
}

TSchedulerCustomView* TScheduler::ActiveView() const {
  return FViews[ViewIndex(FViewMode)];
}

TSchedulerCustomView* TScheduler::View(TSchedulerViewMode mode) const {
  return FViews[ViewIndex(mode)];
}

void TScheduler::SetViewMode(TSchedulerViewMode mode) {
  // With nothing selected, today is used as the anchor.
  const QDate anchor = FSelection.First().isValid() ? FSelection.First() : QDate::currentDate();
  SelectForMode(mode, anchor);
  ActivateView(mode);
}

void TScheduler::ActivateView(TSchedulerViewMode mode) {
  // The view is invalidated even when the mode stays the same; only a real change emits
  // ViewModeChanged.
  const bool changed = mode != FViewMode;
  FViewMode = mode;
  FStack->setCurrentWidget(ActiveView());
  ActiveView()->Invalidate();
  if (changed) emit ViewModeChanged(mode);
}

// The selection a mode shows around the anchor day.
void TScheduler::SelectForMode(TSchedulerViewMode mode, QDate anchor) {
  TSchedulerSelection s = FSelection;
  const Qt::DayOfWeek ws = FViewOptions.StartOfWeek;
  switch (mode) {
    case TSchedulerViewMode::Day:
      // Up to 14 selected days that include the anchor are kept but turned into a plain day
      // selection, so a week picked in the navigator shows as seven day columns. Otherwise only
      // the anchor day is selected.
      if (s.Days().size() > 14 || !s.Contains(anchor))
        s.SelectDays({anchor}, TSchedulerSelectKind::Days, ws);
      else
        s.SelectDays(s.Days(), TSchedulerSelectKind::Days, ws);
      break;
    case TSchedulerViewMode::WorkWeek:
      s.SelectWorkDays(anchor, FViewOptions.WorkDays, ws);
      break;
    case TSchedulerViewMode::Week:
      s.SelectDays({anchor}, TSchedulerSelectKind::Weeks, ws);
      break;
    case TSchedulerViewMode::Month: {
      const QDate first(anchor.year(), anchor.month(), 1);
      // For an anchor on the 10th of a 30-day month this is the 1st to the 30th, taken as whole
      // weeks.
      s.SelectRange(first, first.addMonths(1).addDays(-1), TSchedulerSelectKind::Weeks, ws);
      break;
    }
    case TSchedulerViewMode::TimeGrid:
      // A time line of more than a week is too wide to use: show the week.
      if (!s.Contains(anchor) || s.Days().size() > 7)
        s.SelectDays({anchor}, TSchedulerSelectKind::Weeks, ws);
      break;
    case TSchedulerViewMode::Year:
      // The year view keeps any selection that already holds the anchor day.
      if (!s.Contains(anchor)) s.SelectDays({anchor}, TSchedulerSelectKind::Days, ws);
      break;
  }
  // SelectForMode never switches the view itself; its callers activate the mode afterwards.
  ApplySelection(s, false);
}

void TScheduler::ApplySelection(const TSchedulerSelection& s, bool adjustView) {
  // Only the day lists are compared; a change of kind alone is not reported as a change.
  const bool changed = s.Days() != FSelection.Days();
  const QDateTime ts = FSelection.TimeStart(), tf = FSelection.TimeFinish();
  const bool allDay = FSelection.TimeRangeAllDay();
  FSelection = s;
  // The time range the user picked survives a change of days; it is copied from the old selection.
  FSelection.SetTimeRange(ts, tf, allDay);
  if (adjustView) {
    // Counts whole weeks: 14 days give 2 and lead to the month view, 7 days give 1 and lead to the
    // week view.
    const qsizetype weeks = s.Days().size() / 7;
    TSchedulerViewMode mode = FViewMode;
    // A day selection forces the day view out of the week, month and work-week views; a week
    // selection leaves the time grid and year views alone and otherwise picks week or month.
    if (s.Kind() == TSchedulerSelectKind::Days) {
      if (mode == TSchedulerViewMode::Week || mode == TSchedulerViewMode::Month ||
          mode == TSchedulerViewMode::WorkWeek)
        mode = TSchedulerViewMode::Day;
    } else if (mode != TSchedulerViewMode::TimeGrid && mode != TSchedulerViewMode::Year) {
      mode = weeks > 1 ? TSchedulerViewMode::Month : TSchedulerViewMode::Week;
    }
    ActivateView(mode);
  }
  // While the navigator is being updated, OnNavigatorSelection ignores any RangeSelected it
  // raises, so the new days are not applied a second time.
  FSyncingNavigator = true;
  FNavigator->SetSelectedDays(FSelection.Days());
  FSyncingNavigator = false;
  // Every view is invalidated, including hidden ones, so a view is up to date when it is next
  // shown.
  RefreshViews();
  // The first selection the program makes is reported even when it equals
  // the initial one (today), so start-up work hung on the signal runs.
  if ((changed || !FSelectionReported) && !FSelection.Days().isEmpty()) {
    FSelectionReported = true;
    emit DateNavigatorSelectionChanged(FSelection.First(), FSelection.Last());
  }
}

void TScheduler::OnNavigatorSelection(QDate first, QDate last, TSchedulerSelectKind kind) {
  // Ignores the navigator's own echo of a selection that ApplySelection is writing into it.
  if (FSyncingNavigator) return;
  TSchedulerSelection s = FSelection;
  // Starts from a copy of FSelection so that the time range and other state carry over into
  // ApplySelection.
  s.SelectRange(first, last, kind, FViewOptions.StartOfWeek);
  ApplySelection(s, true);
}

void TScheduler::SelectDays(const QList<QDate>& days, TSchedulerSelectKind kind) {
  TSchedulerSelection s = FSelection;
  s.SelectDays(days, kind, FViewOptions.StartOfWeek);
  ApplySelection(s, true);
}

void TScheduler::SelectWorkDays(QDate dayInWeek) {
  SelectForMode(TSchedulerViewMode::WorkWeek, dayInWeek);
  ActivateView(TSchedulerViewMode::WorkWeek);
}

void TScheduler::GoToDate(QDate date) {
  // Does nothing for an invalid date, or when the date is already selected and so already on
  // screen.
  if (!date.isValid() || FSelection.Contains(date)) return;
  // Moves a contiguous day-view selection to start on the date and keeps its length: three days
  // selected and date d give d, d+1 and d+2.
  if (FViewMode == TSchedulerViewMode::Day && FSelection.IsContiguous()) {
    QList<QDate> days;
    for (int i = 0; i < FSelection.Days().size(); ++i) days.append(date.addDays(i));
    TSchedulerSelection s = FSelection;
    s.SelectDays(days, TSchedulerSelectKind::Days, FViewOptions.StartOfWeek);
    ApplySelection(s, false);
    return;
  }
  // Any other mode picks its own days around the date but stays the current mode.
  SelectForMode(FViewMode, date);
}

void TScheduler::GoToDate(QDate date, TSchedulerViewMode mode) {
  // Unlike the one-argument form, this always reselects and activates, even when the date is
  // already selected.
  if (!date.isValid()) return;
  SelectForMode(mode, date);
  ActivateView(mode);
}

void TScheduler::SelectTime(const QDateTime& start, const QDateTime& finish, bool allDay) {
  if (!start.isValid() || !finish.isValid()) return;
  // Brings the start day into view first, since a time range is drawn only on days that are shown.
  if (!FSelection.Contains(start.date())) GoToDate(start.date());
  FSelection.SetTimeRange(start, finish, allDay);
  // Only the active view is repainted, because a time range changes no layout.
  ActiveView()->update();
  emit TimeSelectionChanged(FSelection.TimeStart(), FSelection.TimeFinish());
}

void TScheduler::SetDayOptions(const TSchedulerDayOptions& o) {
  FDayOptions = o;
  // Only these scales are accepted; any other value, such as 20, becomes 30.
  if (!QList<int>{5, 10, 15, 30, 60}.contains(FDayOptions.TimeScale)) FDayOptions.TimeScale = 30;
  RefreshViews();
}

void TScheduler::SetWeekOptions(const TSchedulerWeekOptions& o) {
  FWeekOptions = o;
  RefreshViews();
}

void TScheduler::SetMonthOptions(const TSchedulerMonthOptions& o) {
  FMonthOptions = o;
  RefreshViews();
}

void TScheduler::SetTimeGridOptions(const TSchedulerTimeGridOptions& o) {
  FTimeGridOptions = o;
  RefreshViews();
}

void TScheduler::SetYearOptions(const TSchedulerYearOptions& o) {
  FYearOptions = o;
  RefreshViews();
}

void TScheduler::SetViewOptions(const TSchedulerViewOptions& o) {
  // Both comparisons are taken before FViewOptions is overwritten.
  const bool weekStartChanged = o.StartOfWeek != FViewOptions.StartOfWeek;
  const bool positionChanged = o.ViewPosition != FViewOptions.ViewPosition;
  FViewOptions = o;
  FNavigator->SetStartOfWeek(o.StartOfWeek);
  if (positionChanged) ApplyViewPosition();
  if (weekStartChanged && FSelection.Kind() == TSchedulerSelectKind::Weeks) {
    TSchedulerSelection s = FSelection;
    // Pulling each end three days inward keeps both ends inside the old first and last weeks
    // whatever the new start day is; a Monday to Sunday week gives Thursday to Thursday, which is
    // then spread out to whole weeks from the new start day.
    s.SelectRange(s.First().addDays(3), s.Last().addDays(-3), TSchedulerSelectKind::Weeks,
                  o.StartOfWeek);
    ApplySelection(s, false);
  }
  RefreshViews();
}

int TScheduler::MaxAllDayLines() {
  return gMaxAllDayLines;
}

void TScheduler::SetMaxAllDayLines(int lines) {
  // A negative count is stored as 0.
  gMaxAllDayLines = std::max(0, lines);
}

void TScheduler::SetDateNavigatorVisible(bool visible) {
  FNavigator->setVisible(visible);
}

bool TScheduler::IsDateNavigatorVisible() const {
  // Reports the navigator's own hidden flag, so it stays true while the whole scheduler is hidden.
  return !FNavigator->isHidden();
}

void TScheduler::SetControlBoxWidget(QWidget* widget) {
  if (FControlBoxWidget == widget) return;
  // The previous widget is destroyed; through the QPointer this is a null delete if it is already
  // gone.
  delete FControlBoxWidget.data();
  FControlBoxWidget = widget;
  if (widget) {
    // Reparenting makes the control box, and so the scheduler, the owner of the widget.
    widget->setParent(FControlBox);
    FControlBox->layout()->addWidget(widget);
    widget->show();
  }
}

void TScheduler::SetControlBoxVisible(bool visible) {
  FControlBox->setVisible(visible);
}

bool TScheduler::IsControlBoxVisible() const {
  return !FControlBox->isHidden();
}

void TScheduler::SelectEvent(qint64 id) {
  // Selecting the same ID again emits nothing; passing 0 clears the selection.
  if (id == FSelectedEventId) return;
  FSelectedEventId = id;
  ActiveView()->update();
  emit EventSelected(id);
}

qint64 TScheduler::CreateEventInSelection(const QString& caption) {
  // Needs a selected time range, since that gives the event its start and finish.
  if (!FSelection.HasTimeRange() || !FStorage) return 0;
  TSchedulerEvent e;
  e.Start = FSelection.TimeStart();
  e.Finish = FSelection.TimeFinish();
  e.SetAllDay(FSelection.TimeRangeAllDay());
  e.Caption = caption;
  const qint64 id = FStorage->AddEvent(e);
  // The storage returns 0 when it adds nothing, and then no event is selected and no signal is
  // emitted.
  if (id == 0) return 0;
  SelectEvent(id);
  emit EventCreated(id);
  return id;
}

bool TScheduler::MoveEvent(qint64 id, const QDateTime& newStart) {
  if (!FStorage) return false;
  std::optional<TSchedulerEvent> e = FStorage->FindEvent(id);
  if (!e || !newStart.isValid()) return false;
  // Keeps the event's length: a 90-minute event moved to 14:00 ends at 15:30.
  const qint64 length = e->FinishKey() - e->StartKey();
  e->Start = newStart;
  e->Finish = TSchedulerEvent::FromKey(TSchedulerEvent::Key(newStart) + length);
  if (!FStorage->ChangeEvent(*e)) return false;
  emit EventModified(id);
  return true;
}

bool TScheduler::ResizeEvent(qint64 id, const QDateTime& newStart, const QDateTime& newFinish) {
  // Bad times are refused before the storage is searched, and so is a finish at or before the
  // start.
  if (!FStorage || !newStart.isValid() || !newFinish.isValid() || newFinish <= newStart)
    return false;
  std::optional<TSchedulerEvent> e = FStorage->FindEvent(id);
  if (!e) return false;
  e->Start = newStart;
  e->Finish = newFinish;
  if (!FStorage->ChangeEvent(*e)) return false;
  emit EventModified(id);
  return true;
}

bool TScheduler::DeleteEvent(qint64 id) {
  if (!FStorage) return false;
  const std::optional<TSchedulerEvent> e = FStorage->FindEvent(id);
  if (!e) return false;
  // The hook can veto the deletion; without a hook nothing is asked.
  if (FBeforeDeleting && !FBeforeDeleting(*e)) return false;
  if (!FStorage->DeleteEvent(id)) return false;
  // EventSelected(0) is emitted before EventDeleted, so listeners never see a selected ID that has
  // been deleted.
  if (FSelectedEventId == id) SelectEvent(0);
  emit EventDeleted(id);
  return true;
}

bool TScheduler::DeleteSelectedEvent() {
  // With no event selected it returns false without calling DeleteEvent.
  return FSelectedEventId != 0 && DeleteEvent(FSelectedEventId);
}

QWidget* TScheduler::EditEvent(qint64 id) {
  TSchedulerEvent e;
  if (id != 0) {
    const std::optional<TSchedulerEvent> found = FStorage ? FStorage->FindEvent(id) : std::nullopt;
    if (!found) return nullptr;
    e = *found;
  } else {
    // A new event needs a selected time range to take its times from; without one no editor opens.
    if (!FSelection.HasTimeRange()) return nullptr;
    e.Start = FSelection.TimeStart();
    e.Finish = FSelection.TimeFinish();
    e.SetAllDay(FSelection.TimeRangeAllDay());
  }
  auto* editor = new TSchedulerEventEditor(e, this);
  // The dialog deletes itself when it closes, so the returned pointer is valid only while it is
  // open.
  editor->setAttribute(Qt::WA_DeleteOnClose);
  connect(editor, &TSchedulerEventEditor::DeleteRequested, this, [this, editor, id] {
    // The editor closes only when the deletion went through, so a vetoed deletion leaves it open.
    if (DeleteEvent(id)) editor->reject();
  });
  connect(editor, &QDialog::accepted, this, [this, editor] {
    const TSchedulerEvent edited = editor->Event();
    // FStorage is read again when the dialog is accepted, so the save goes to the storage set at
    // that time.
    if (!FStorage) return;
    // An ID of 0 marks an event that is not in storage yet, so it is added rather than changed.
    if (edited.ID == 0) {
      const qint64 newId = FStorage->AddEvent(edited);
      if (newId != 0) {
        SelectEvent(newId);
        emit EventCreated(newId);
      }
    } else if (FStorage->ChangeEvent(edited)) {
      emit EventModified(edited.ID);
    }
  });
  editor->open();
  return editor;
}

void TScheduler::RefreshViews() {
  // Marks every view, including the hidden ones, so each lays itself out again before it next
  // paints.
  for (TSchedulerCustomView* v : FViews) v->Invalidate();
}

void TScheduler::changeEvent(QEvent* e) {
  // Line heights and layouts depend on the font, so every view is invalidated.
  if (e->type() == QEvent::FontChange) RefreshViews();
  QWidget::changeEvent(e);
}
