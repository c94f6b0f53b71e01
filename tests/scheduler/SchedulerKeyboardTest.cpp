// Keyboard selection in the week, month, time grid and year views (arrows,
// Shift+arrows, Home/End, PageUp/PageDown, Enter), and the context menu of
// the views with deletion through the before-deleting hook.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "SchedulerFixture.h"
#include "scheduler/TSchedulerEventEditor.h"
#include "scheduler/TSchedulerInplaceEdit.h"
#include "scheduler/TSchedulerMonthView.h"
#include "scheduler/TSchedulerTimeGridView.h"
#include "scheduler/TSchedulerYearView.h"

namespace {

// Turns (key, modifiers) pairs into clicks that simulate() replays in the given order, so one data
// row can carry a whole key sequence.
QTestEventList Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
  QTestEventList list;
  for (const auto& [key, modifiers] : keys) list.addKeyClick(key, modifiers);
  return list;
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

QDate Day(int offset) {
  return SchedulerFixture::Anchor().addDays(offset);
}

// Opens the context menu of a view at pos; while the menu is open, records
// its entries and runs act on it (the menu is closed afterwards if act did
// not choose an entry). Returns the entries, none when no menu opened.
QStringList ContextMenu(QWidget* view, QPoint pos, const std::function<void(QMenu*)>& act = {}) {
  // Only the timer slot fills this, so it stays empty when no popup is active; that is how a
  // missing menu is reported.
  QStringList entries;
  QTimer timer;
  timer.setSingleShot(true);
  // The timer is armed before the event is sent: if the view runs the menu modally, sendEvent
  // returns only after the menu closes, and the zero-delay timeout firing inside the menu's own
  // loop is what reaches it.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (const QAction* a : menu->actions()) entries << a->text();
    if (act) act(menu);
    // Choosing an entry closes a QMenu already; an untouched menu is closed here so a modal menu
    // hands control back.
    if (menu->isVisible()) menu->close();
  });
  timer.start(0);
  QContextMenuEvent e(QContextMenuEvent::Mouse, pos, view->mapToGlobal(pos));
  QCoreApplication::sendEvent(view, &e);
  // When no modal loop ran, this lets the pending timeout fire before the entries are returned.
  QCoreApplication::processEvents();
  return entries;
}

}  // namespace

class SchedulerKeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // Wednesday 16 December 2026 is clicked first; the page is the first
  // selected day (the week, or the weeks of the month shown).
  void cellViewKeys_data() {
    // first and last are inclusive day offsets from the anchor of the all-day range left selected;
    // page is the expected first selected day, the start of the page shown.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hideWeekend");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QDate>("page");
    const int month = int(TSchedulerViewMode::Month), week = int(TSchedulerViewMode::Week);
    // Each is the Monday that opens the grid of the month it is named after, with weeks starting
    // on Monday.
    const QDate dec(2026, 11, 30), jan(2026, 12, 28), nov(2026, 10, 26);
    // Right moves from offset 0 to 1, and Down adds a week row, giving 8.
    QTest::newRow("month right, down")
        << month << false << Keys({{Qt::Key_Right, kNone}, {Qt::Key_Down, kNone}}) << 8 << 8 << dec;
    // The plain Right sets the fixed end at 1; each Shift+Right moves only the other end, from 1
    // to 2 to 3.
    QTest::newRow("month shift stretches from the anchor")
        << month << false
        << Keys({{Qt::Key_Right, kNone}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}}) << 1
        << 3 << dec;
    // Shift+Right gives 0 to 1, Shift+Left shrinks it back to 0, and the next Shift+Left crosses
    // the fixed end, giving -1 to 0.
    QTest::newRow("month shift back over the anchor")
        << month << false
        << Keys({{Qt::Key_Right, kShift}, {Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}}) << -1
        << 0 << dec;
    QTest::newRow("month shift up a week")
        << month << false << Keys({{Qt::Key_Up, kShift}}) << -7 << 0 << dec;
    // In a Monday-first row End reaches Sunday, 4 days after the Wednesday anchor, and Home
    // reaches Monday at -2.
    QTest::newRow("month end") << month << false << Keys({{Qt::Key_End, kNone}}) << 4 << 4 << dec;
    QTest::newRow("month home") << month << false << Keys({{Qt::Key_Home, kNone}}) << -2 << -2
                                << dec;
    QTest::newRow("month shift end")
        << month << false << Keys({{Qt::Key_End, kShift}}) << 0 << 4 << dec;
    // Four rows down reach offset 28, past the last row of this month's grid, so the page turns to
    // the next month's grid.
    QTest::newRow("month down into the next page") << month << false
                                                   << Keys({{Qt::Key_Down, kNone},
                                                            {Qt::Key_Down, kNone},
                                                            {Qt::Key_Down, kNone},
                                                            {Qt::Key_Down, kNone}})
                                                   << 28 << 28 << jan;
    // A page is one calendar month with the day of the month kept: down is +31, up is -30, and up
    // twice is -30 then -31.
    QTest::newRow("month page down")
        << month << false << Keys({{Qt::Key_PageDown, kNone}}) << 31 << 31 << jan;
    QTest::newRow("month page up twice")
        << month << false << Keys({{Qt::Key_PageUp, kNone}, {Qt::Key_PageUp, kNone}}) << -61 << -61
        << QDate(2026, 9, 28);
    QTest::newRow("month page up")
        << month << false << Keys({{Qt::Key_PageUp, kNone}}) << -30 << -30 << nov;
    // With the weekend hidden, the third Right goes from Friday at 2 straight to Monday at 5, and
    // End stops on Friday at 2.
    QTest::newRow("month hidden weekend skipped")
        << month << true
        << Keys({{Qt::Key_Right, kNone}, {Qt::Key_Right, kNone}, {Qt::Key_Right, kNone}}) << 5 << 5
        << dec;
    QTest::newRow("month hidden weekend end")
        << month << true << Keys({{Qt::Key_End, kNone}}) << 2 << 2 << dec;
    const QDate thisWeek(2026, 12, 14);
    // Down goes to Thursday at 1, then each Up steps back a day: 0, then Tuesday at -1.
    QTest::newRow("week down, up")
        << week << false << Keys({{Qt::Key_Down, kNone}, {Qt::Key_Up, kNone}, {Qt::Key_Up, kNone}})
        << -1 << -1 << thisWeek;
    // Up from Monday at -2 leaves the week for the Sunday before, at -3, and the page follows it.
    QTest::newRow("week up into the last week")
        << week << false << Keys({{Qt::Key_Up, kNone}, {Qt::Key_Up, kNone}, {Qt::Key_Up, kNone}})
        << -3 << -3 << thisWeek.addDays(-7);
    // Two columns: Monday to Thursday left, Friday to Sunday right; the
    // n-th cell of one beside the n-th of the other.
    QTest::newRow("week right to the cell beside")
        << week << false << Keys({{Qt::Key_Right, kNone}}) << 4 << 4 << thisWeek;
    // Right from Wednesday lands beside it, on Sunday at 4; one more Right past the right column
    // moves the same cell a week on, to 11.
    QTest::newRow("week right past the second column")
        << week << false << Keys({{Qt::Key_Right, kNone}, {Qt::Key_Right, kNone}}) << 11 << 11
        << thisWeek.addDays(7);
    // Right to 4 and Left back to 0; then Left past the left column moves the cell a week back, to
    // -7.
    QTest::newRow("week left past the first column")
        << week << false
        << Keys({{Qt::Key_Right, kNone}, {Qt::Key_Left, kNone}, {Qt::Key_Left, kNone}}) << -7 << -7
        << thisWeek.addDays(-7);
    QTest::newRow("week page down")
        << week << false << Keys({{Qt::Key_PageDown, kNone}}) << 7 << 7 << thisWeek.addDays(7);
    // With the weekend hidden, Down from Friday at 2 skips Saturday and Sunday and lands on next
    // Monday at 5.
    QTest::newRow("week hidden weekend")
        << week << true
        << Keys({{Qt::Key_Down, kNone}, {Qt::Key_Down, kNone}, {Qt::Key_Down, kNone}}) << 5 << 5
        << thisWeek.addDays(7);
    QTest::newRow("week shift end")
        << week << false << Keys({{Qt::Key_End, kShift}}) << 0 << 4 << thisWeek;
  }
  void cellViewKeys() {
    QFETCH(int, mode);
    QFETCH(bool, hideWeekend);
    QFETCH(QTestEventList, keys);
    SchedulerFixture f;
    // HideWeekend is set in both option sets, so the flag applies whichever view the row's mode
    // picks.
    TSchedulerMonthOptions mo = f.Scheduler->MonthOptions();
    mo.HideWeekend = hideWeekend;
    f.Scheduler->SetMonthOptions(mo);
    TSchedulerWeekOptions wo = f.Scheduler->WeekOptions();
    wo.HideWeekend = hideWeekend;
    f.Scheduler->SetWeekOptions(wo);
    f.Scheduler->GoToDate(f.Anchor(), static_cast<TSchedulerViewMode>(mode));
    TSchedulerCustomView* v = f.View();
    // The click selects the anchor day, which gives the keys a starting point and Shift a fixed
    // end.
    QTest::mouseClick(v, Qt::LeftButton, {}, v->DayRect(f.Anchor()).center().toPoint());
    keys.simulate(v);
    QFETCH(int, first);
    QFETCH(int, last);
    const TSchedulerSelection& sel = f.Scheduler->Selection();
    QVERIFY(sel.TimeRangeAllDay());
    // The finish is exclusive: a range whose last day is offset 4 ends at midnight starting offset
    // 5.
    QCOMPARE(sel.TimeStart(), QDateTime(Day(first), QTime(0, 0)));
    QCOMPARE(sel.TimeFinish(), QDateTime(Day(last + 1), QTime(0, 0)));
    QTEST(f.Scheduler->FirstSelectedDay(), "page");
    QVERIFY(f.Scheduler->IsViewActive(static_cast<TSchedulerViewMode>(mode)));
  }

  // Without a range in sight the first key only picks a day: the first day
  // of the month shown, not a shaded day of the month before.
  void firstKeyPicksADayOfTheMonth() {
    SchedulerFixture f;
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    QVERIFY(!f.Scheduler->Selection().HasTimeRange());
    // There is no range yet, so this Down only lands on the first day of the month and does not
    // move a row.
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(f.Scheduler->Selection().TimeStart(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(f.Scheduler->Selection().TimeStart(), QDateTime(QDate(2026, 12, 8), QTime(0, 0)));
  }

  // Enter on a selected event opens its editor; once the keys have moved
  // the selection the event is let go, and Enter opens the in-place editor
  // over the range instead.
  void enterEditsTheEventOrTheRange() {
    SchedulerFixture f;
    const qint64 id = f.Add(f.At(0, 9), f.At(0, 10), "meeting");
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    // Clicking the event makes it the selected event, the one Return acts on.
    QTest::mouseClick(v, Qt::LeftButton, {}, v->EventRect(id).center().toPoint());
    QCOMPARE(f.Scheduler->SelectedEventId(), id);
    QTest::keyClick(v, Qt::Key_Return);
    auto* editor = f.Scheduler->findChild<TSchedulerEventEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->CaptionEdit()->text(), QStringLiteral("meeting"));
    editor->reject();
    // This Right moves from the event's day to offset 1 and drops the event from the selection.
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(f.Scheduler->SelectedEventId(), 0);
    QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
    // With a two-day range and no selected event, Return opens the in-place editor instead of the
    // dialog.
    QTest::keyClick(v, Qt::Key_Return);
    QVERIFY(v->InplaceEditor());
    QTest::keyClicks(v->InplaceEditor(), "trip");
    QTest::keyClick(v->InplaceEditor(), Qt::Key_Return);
    // The meeting plus the new event, which is left selected, so its id can be looked up.
    QCOMPARE(f.Storage.EventCount(), 2);
    const TSchedulerEvent e = *f.Storage.FindEvent(f.Scheduler->SelectedEventId());
    QCOMPARE(e.Caption, QStringLiteral("trip"));
    QVERIFY(e.IsAllDay());
    // Offsets 1 and 2 become an all-day event from midnight at 1 to midnight at 3.
    QCOMPARE(e.Start, f.At(1, 0));
    QCOMPARE(e.Finish, f.At(3, 0));
  }

  // Two days on the time line, 30-minute scale; the selection starts at
  // 16:30 on the first day.
  void timeGridKeys_data() {
    // workTimeOnly hides the hours outside the work time; start and finish are the expected slot
    // range, finish exclusive.
    QTest::addColumn<bool>("workTimeOnly");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("finish");
    auto at = [](int day, int h, int m = 0) { return SchedulerFixture::At(day, h, m); };
    QTest::newRow("right") << false << Keys({{Qt::Key_Right, kNone}}) << at(0, 17) << at(0, 17, 30);
    // Each Shift+Right adds one 30-minute slot at the end: first 17:30, then 18:00.
    QTest::newRow("shift right stretches")
        << false << Keys({{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}}) << at(0, 16, 30)
        << at(0, 18);
    // Shift+Right to 17:30, Shift+Left back to 17:00, and another Shift+Left still leaves the
    // starting slot.
    QTest::newRow("shift left keeps one slot")
        << false << Keys({{Qt::Key_Right, kShift}, {Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}})
        << at(0, 16, 30) << at(0, 17);
    // Down keeps the time and moves a day; only two days are shown, so the second Down stays on
    // day 1.
    QTest::newRow("down, down stops at the last day")
        << false << Keys({{Qt::Key_Down, kNone}, {Qt::Key_Down, kNone}}) << at(1, 16, 30)
        << at(1, 17);
    QTest::newRow("home") << false << Keys({{Qt::Key_Home, kNone}}) << at(0, 0) << at(0, 0, 30);
    // End takes the last slot of the last day shown, which ends at the midnight after it.
    QTest::newRow("end") << false << Keys({{Qt::Key_End, kNone}}) << at(1, 23, 30) << at(2, 0);
    // With work hours only, the slot after 16:30 is the next day's first work slot, 8:00.
    QTest::newRow("right over hidden hours")
        << true << Keys({{Qt::Key_Right, kNone}}) << at(1, 8) << at(1, 8, 30);
    QTest::newRow("right and back over hidden hours")
        << true << Keys({{Qt::Key_Right, kNone}, {Qt::Key_Left, kNone}}) << at(0, 16, 30)
        << at(0, 17);
    // Shift stretches over the hidden hours: the finish goes from 17:00 to 8:30 the next day.
    QTest::newRow("shift right over hidden hours")
        << true << Keys({{Qt::Key_Right, kShift}}) << at(0, 16, 30) << at(1, 8, 30);
    // End stops at the last work slot of the last day instead of 23:30.
    QTest::newRow("end of work time")
        << true << Keys({{Qt::Key_End, kNone}}) << at(1, 16, 30) << at(1, 17);
    QTest::newRow("page down") << false << Keys({{Qt::Key_PageDown, kNone}}) << at(7, 16, 30)
                               << at(7, 17);
  }
  void timeGridKeys() {
    QFETCH(bool, workTimeOnly);
    QFETCH(QTestEventList, keys);
    SchedulerFixture f;
    TSchedulerTimeGridOptions o = f.Scheduler->TimeGridOptions();
    o.WorkTimeOnly = workTimeOnly;
    f.Scheduler->SetTimeGridOptions(o);
    // The anchor and the day after, which are day 0 and day 1 in the rows.
    f.Scheduler->SelectDays({f.Anchor(), f.Anchor().addDays(1)}, TSchedulerSelectKind::Days);
    f.Scheduler->SetViewMode(TSchedulerViewMode::TimeGrid);
    auto* v = static_cast<TSchedulerTimeGridView*>(f.View());
    f.Scheduler->SelectTime(f.At(0, 16, 30), f.At(0, 17));
    keys.simulate(v);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, finish);
    QCOMPARE(f.Scheduler->Selection().TimeStart(), start);
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), finish);
    QVERIFY(!f.Scheduler->Selection().TimeRangeAllDay());
    v->EnsureLayout();  // the slot is scrolled into sight
    // Both ends of the slot, in view coordinates, lie within the visible width.
    QVERIFY(v->XOf(start) >= 0);
    QVERIFY(v->XOf(finish) <= v->width());
  }

  void timeGridFirstKeyPicksTheWorkStart() {
    SchedulerFixture f;
    f.Scheduler->SetViewMode(TSchedulerViewMode::TimeGrid);
    TSchedulerCustomView* v = f.View();
    // With no range, the first Right only picks the work start, 8:00 on the first selected day;
    // Return then makes a one-slot event from 8:00 to 8:30.
    QTest::keyClick(v, Qt::Key_Right);
    const QDate first = f.Scheduler->FirstSelectedDay();
    QCOMPARE(f.Scheduler->Selection().TimeStart(), QDateTime(first, QTime(8, 0)));
    QTest::keyClick(v, Qt::Key_Return);
    QVERIFY(v->InplaceEditor());
    QTest::keyClicks(v->InplaceEditor(), "x");
    QTest::keyClick(v->InplaceEditor(), Qt::Key_Return);
    QCOMPARE(f.Storage.EventAt(0).Start, QDateTime(first, QTime(8, 0)));
    QCOMPARE(f.Storage.EventAt(0).Finish, QDateTime(first, QTime(8, 30)));
  }

  // After clicking an event the keys go on from its start and let it go.
  void timeGridKeysStartAtTheSelectedEvent() {
    SchedulerFixture f;
    f.Scheduler->SelectDays({f.Anchor(), f.Anchor().addDays(1)}, TSchedulerSelectKind::Days);
    f.Scheduler->SetViewMode(TSchedulerViewMode::TimeGrid);
    const qint64 id = f.Add(f.At(0, 9, 40), f.At(0, 11), "grid");
    TSchedulerCustomView* v = f.View();
    QTest::mouseClick(v, Qt::LeftButton, {}, v->EventRect(id).center().toPoint());
    QCOMPARE(f.Scheduler->SelectedEventId(), id);
    // The keys start from the slot holding 9:40, which is 9:30 to 10:00, so Right gives 10:00 to
    // 10:30 and the event is let go.
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(f.Scheduler->SelectedEventId(), 0);
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(0, 10));
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), f.At(0, 10, 30));
  }

  void yearViewKeys_data() {
    // from is the day clicked first; first and last bound the selected days, both inclusive.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    const QDate dec16(2026, 12, 16);
    QTest::newRow("right") << dec16 << Keys({{Qt::Key_Right, kNone}}) << Day(1) << Day(1);
    // Down moves a month with the day of the month kept, which here crosses into the next year.
    QTest::newRow("down into the next year")
        << dec16 << Keys({{Qt::Key_Down, kNone}}) << QDate(2027, 1, 16) << QDate(2027, 1, 16);
    // Up from a 31st lands on the last day of a 28-day month.
    QTest::newRow("up to a shorter month") << QDate(2026, 3, 31) << Keys({{Qt::Key_Up, kNone}})
                                           << QDate(2026, 2, 28) << QDate(2026, 2, 28);
    QTest::newRow("home, end") << dec16 << Keys({{Qt::Key_End, kNone}}) << QDate(2026, 12, 31)
                               << QDate(2026, 12, 31);
    // Shift+Home keeps the clicked day as the fixed end and stretches back to the first of the
    // month.
    QTest::newRow("shift home") << dec16 << Keys({{Qt::Key_Home, kShift}}) << QDate(2026, 12, 1)
                                << dec16;
    QTest::newRow("page up") << dec16 << Keys({{Qt::Key_PageUp, kNone}}) << QDate(2025, 12, 16)
                             << QDate(2025, 12, 16);
    QTest::newRow("shift right twice")
        << dec16 << Keys({{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}}) << dec16 << Day(2);
    // Two Shift+Downs would stretch over two months, but the range stops at kMaxDays days, the
    // first day included.
    QTest::newRow("shift down twice is held to the day limit")
        << QDate(2026, 1, 10) << Keys({{Qt::Key_Down, kShift}, {Qt::Key_Down, kShift}})
        << QDate(2026, 1, 10) << QDate(2026, 1, 10).addDays(TSchedulerSelection::kMaxDays - 1);
  }
  void yearViewKeys() {
    QFETCH(QDate, from);
    QFETCH(QTestEventList, keys);
    SchedulerFixture f;
    f.Scheduler->GoToDate(from, TSchedulerViewMode::Year);
    auto* v = static_cast<TSchedulerYearView*>(f.View());
    QTest::mouseClick(v, Qt::LeftButton, {}, v->DayRect(from).center().toPoint());
    QCOMPARE(f.Scheduler->SelectedDays(), QList<QDate>{from});
    keys.simulate(v);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QCOMPARE(f.Scheduler->SelectedDays().first(), first);
    QCOMPARE(f.Scheduler->SelectedDays().last(), last);
    QCOMPARE(f.Scheduler->Selection().TimeStart(), QDateTime(first, QTime(0, 0)));
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), QDateTime(last.addDays(1), QTime(0, 0)));
    QVERIFY(f.Scheduler->IsViewActive(TSchedulerViewMode::Year));
    // The year shown follows the selection, so a Down into the next year turns the page.
    QCOMPARE(v->Year(), first.year());
  }

  void yearViewEnterCreatesAnAllDayEventOverTheDays() {
    SchedulerFixture f;
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Year);
    TSchedulerCustomView* v = f.View();
    QTest::mouseClick(v, Qt::LeftButton, {}, v->DayRect(f.Anchor()).center().toPoint());
    QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(v, Qt::Key_Return);
    TSchedulerInplaceEdit* edit = v->InplaceEditor();
    QVERIFY(edit);
    // The in-place editor must lie wholly inside the view.
    QVERIFY(v->rect().contains(edit->geometry()));
    QTest::keyClicks(edit, "off");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.Storage.EventCount(), 1);
    const TSchedulerEvent e = f.Storage.EventAt(0);
    QVERIFY(e.IsAllDay());
    // Two selected days become an all-day event from midnight of the anchor to midnight two days
    // on.
    QCOMPARE(e.Start, f.At(0, 0));
    QCOMPARE(e.Finish, f.At(2, 0));
  }

  // The menu on an event offers open and delete; delete asks the hook and
  // a refusal keeps the event. Every view shares the menu.
  void contextMenuOnAnEvent_data() {
    QTest::addColumn<int>("mode");
    // One row for each view mode, named by its number, so every view is checked against the same
    // menu.
    for (TSchedulerViewMode m :
         {TSchedulerViewMode::Day, TSchedulerViewMode::Week, TSchedulerViewMode::Month,
          TSchedulerViewMode::TimeGrid, TSchedulerViewMode::Year})
      QTest::addRow("mode %d", int(m)) << int(m);
  }
  void contextMenuOnAnEvent() {
    QFETCH(int, mode);
    SchedulerFixture f;
    const qint64 id = f.Add(f.At(0, 10), f.At(0, 12), "menu");
    f.Scheduler->GoToDate(f.Anchor(), static_cast<TSchedulerViewMode>(mode));
    TSchedulerCustomView* v = f.View();
    const QPoint at = v->EventRect(id).center().toPoint();
    // The hit test agrees with the rect, so the menu opens on the event.
    QVERIFY(v->EventAt(at) == id);
    QList<qint64> asked;
    // Captured by reference, so the hook's answer can change between the two menus.
    bool allow = false;
    f.Scheduler->SetBeforeDeleting([&](const TSchedulerEvent& e) {
      asked << e.ID;
      return allow;
    });
    QSignalSpy deleted(f.Scheduler.get(), &TScheduler::EventDeleted);
    // D is the delete entry's accelerator, so pressing it chooses that entry while the menu is
    // open.
    const auto chooseDelete = [](QMenu* m) { QTest::keyClick(m, Qt::Key_D); };
    const QStringList entries = ContextMenu(v, at, chooseDelete);
    QCOMPARE(entries, (QStringList{QStringLiteral("開く(&O)"), QStringLiteral("削除(&D)")}));
    QCOMPARE(f.Scheduler->SelectedEventId(), id);
    // After the refusal the hook has been asked once, for this event; the event stays stored and
    // no delete signal fires.
    QCOMPARE(asked, QList<qint64>{id});
    QVERIFY(f.Storage.FindEvent(id).has_value());
    QCOMPARE(deleted.size(), 0);
    // The second menu, with the hook agreeing: it is asked again, the event is gone, one signal
    // fires, and the selection is cleared.
    allow = true;
    ContextMenu(v, at, chooseDelete);
    QCOMPARE(asked.size(), 2);
    QVERIFY(!f.Storage.FindEvent(id).has_value());
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(f.Scheduler->SelectedEventId(), 0);
  }

  void contextMenuOnAnEventOpensIt() {
    SchedulerFixture f;
    const qint64 id = f.Add(f.At(0, 10), f.At(0, 12), "open me");
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    // O is the open entry's accelerator; choosing it opens the event editor on that event.
    ContextMenu(v, v->EventRect(id).center().toPoint(),
                [](QMenu* m) { QTest::keyClick(m, Qt::Key_O); });
    auto* editor = f.Scheduler->findChild<TSchedulerEventEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->CaptionEdit()->text(), QStringLiteral("open me"));
  }

  // On empty space: a new event over the selected range, or no menu at all
  // without a range.
  void contextMenuOnEmptySpace() {
    SchedulerFixture f;
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    const QPoint empty = v->DayRect(f.Anchor()).center().toPoint();
    QVERIFY(!f.Scheduler->Selection().HasTimeRange());
    // With no range selected no menu opens, so no entries are recorded.
    QVERIFY(ContextMenu(v, empty).isEmpty());
    // The click selects the anchor day, which gives the menu a range to act on.
    QTest::mouseClick(v, Qt::LeftButton, {}, empty);
    const QStringList entries =
        ContextMenu(v, empty, [](QMenu* m) { QTest::keyClick(m, Qt::Key_N); });
    QCOMPARE(entries, QStringList{QStringLiteral("新しいイベント(&N)")});
    auto* editor = f.Scheduler->findChild<TSchedulerEventEditor*>();
    QVERIFY(editor);
    // A range of whole days makes the new event all-day.
    QVERIFY(editor->AllDayBox()->isChecked());
    QCOMPARE(f.Storage.EventCount(), 0);  // nothing stored until accepted
  }
};

// Creates the QApplication the widgets need and runs each private slot, feeding the rows of each
// _data slot to its namesake.
QTEST_MAIN(SchedulerKeyboardTest)
#include "SchedulerKeyboardTest.moc"
