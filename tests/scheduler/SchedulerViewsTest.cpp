// View switching and the selection rules of the control, the date
// navigator, start of week and hidden or compressed weekends, work-time
// boundaries, and day placement in the month and year views.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "SchedulerFixture.h"
#include "scheduler/TSchedulerDateNavigator.h"
#include "scheduler/TSchedulerDayView.h"
#include "scheduler/TSchedulerMonthView.h"
#include "scheduler/TSchedulerTimeGridView.h"
#include "scheduler/TSchedulerWeekView.h"
#include "scheduler/TSchedulerYearView.h"

namespace {

// Returns count consecutive dates starting at first. For example, Range(2026-12-14, 7) gives the
// 14th through the 20th; a count of zero or less gives an empty list.
QList<QDate> Range(QDate first, int count) {
  QList<QDate> days;
  for (int i = 0; i < count; ++i) days.append(first.addDays(i));
  return days;
}

// Records the ranges the views ask for.
class RangeSpyStorage : public TSchedulerMemoryStorage {
 public:
  // Mutable because the overridden query is const. Entries pile up in call order until a test
  // clears them.
  mutable QList<QPair<QDateTime, QDateTime>> Asked;
  // Records the asked range, then delegates, so the views still get the real events.
  QList<TSchedulerEvent> EventsInRange(const QDateTime& from, const QDateTime& to) const override {
    Asked.append({from, to});
    return TSchedulerMemoryStorage::EventsInRange(from, to);
  }
};

}  // namespace

class SchedulerViewsTest : public QObject {
  Q_OBJECT

 private slots:
  // The anchor is Wednesday 2026-12-16, and the week starts on Monday by default, so the week view
  // selects the 14th through the 20th. Month mode selects whole weeks covering December: Monday
  // Nov 30 to Sunday Jan 3, which is 35 days.
  void switchingViewsSelectsWhatTheyShow() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    const QDate wed = f.Anchor();
    s.SetViewMode(TSchedulerViewMode::Week);
    QCOMPARE(s.SelectedDays(), Range(QDate(2026, 12, 14), 7));
    QVERIFY(s.IsViewActive(TSchedulerViewMode::Week));
    s.SetViewMode(TSchedulerViewMode::Month);  // the weeks of December
    QCOMPARE(s.FirstSelectedDay(), QDate(2026, 11, 30));
    QCOMPARE(s.SelectedDays().last(), QDate(2027, 1, 3));
    s.SetViewMode(TSchedulerViewMode::Day);  // too many days for columns: the first alone
    QCOMPARE(s.SelectedDays(), QList<QDate>{QDate(2026, 11, 30)});
    // GoToDate with TimeGrid gives the anchor's whole week again, not the single day that Day mode
    // left selected.
    s.GoToDate(wed, TSchedulerViewMode::TimeGrid);
    QCOMPARE(s.SelectedDays(), Range(QDate(2026, 12, 14), 7));
    s.GoToDate(wed, TSchedulerViewMode::Year);
    // The cast is only valid because the active view is the year view right after GoToDate with
    // Year.
    QCOMPARE(static_cast<TSchedulerYearView*>(s.ActiveView())->Year(), 2026);
  }

  // The kind and the span of the days pick the view. One date chosen as Weeks gives the week view,
  // and dates two weeks apart give the month view. Days chosen as Days give the day view.
  void selectingDaysOrWeeksPicksTheView() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    QSignalSpy spy(&s, &TScheduler::DateNavigatorSelectionChanged);
    s.SelectDays({f.Anchor()}, TSchedulerSelectKind::Weeks);
    QVERIFY(s.IsViewActive(TSchedulerViewMode::Week));
    s.SelectDays({f.Anchor(), f.Anchor().addDays(14)}, TSchedulerSelectKind::Weeks);
    QVERIFY(s.IsViewActive(TSchedulerViewMode::Month));
    s.SelectDays({f.Anchor(), f.Anchor().addDays(1)}, TSchedulerSelectKind::Days);
    QVERIFY(s.IsViewActive(TSchedulerViewMode::Day));
    // The count is three, one signal per real change. The arguments are the first and the last
    // selected day.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.last().at(0).toDate(), f.Anchor());
    QCOMPARE(spy.last().at(1).toDate(), f.Anchor().addDays(1));
    s.SelectDays({f.Anchor(), f.Anchor().addDays(1)}, TSchedulerSelectKind::Days);
    QCOMPARE(spy.size(), 3);  // same days: no change signal
    // The navigator mirrors the control's selection.
    QCOMPARE(s.DateNavigator()->SelectedDays(), s.SelectedDays());
    QCOMPARE(s.NavigatorDate(), f.Anchor());
  }

  // Uses a bare TScheduler without the fixture. The first SelectDays emits once; repeating the
  // identical selection emits nothing more.
  void firstSelectionIsReportedEvenIfUnchanged() {
    TScheduler s;
    QSignalSpy spy(&s, &TScheduler::DateNavigatorSelectionChanged);
    s.SelectDays({QDate::currentDate()}, TSchedulerSelectKind::Days);
    QCOMPARE(spy.size(), 1);
    s.SelectDays({QDate::currentDate()}, TSchedulerSelectKind::Days);
    QCOMPARE(spy.size(), 1);
  }

  // Selects the 15th through the 17th. Going to the 17th, which is already visible, changes
  // nothing and sends no signal. Going to 2027-03-01 keeps the three-day shape but starts it at
  // the new date.
  void goToDateKeepsTheShapeAndIgnoresVisibleDays() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    s.SelectDays(Range(f.Anchor().addDays(-1), 3), TSchedulerSelectKind::Days);
    QSignalSpy spy(&s, &TScheduler::DateNavigatorSelectionChanged);
    s.GoToDate(f.Anchor().addDays(1));
    QCOMPARE(spy.size(), 0);
    s.GoToDate(QDate(2027, 3, 1));
    QCOMPARE(s.SelectedDays(), Range(QDate(2027, 3, 1), 3));
  }

  // Only Tuesday and Saturday are work days. The anchor's work week is therefore Tue 15 and Sat
  // 19, two days that are not next to each other. The view shows exactly those two days.
  void workWeekFollowsTheWorkDays() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerViewOptions o = s.ViewOptions();
    o.WorkDays = 0;
    o.SetWorkDay(Qt::Tuesday, true);
    o.SetWorkDay(Qt::Saturday, true);
    s.SetViewOptions(o);
    s.SelectWorkDays(f.Anchor());
    QVERIFY(s.IsViewActive(TSchedulerViewMode::WorkWeek));
    QCOMPARE(s.SelectedDays(), (QList<QDate>{QDate(2026, 12, 15), QDate(2026, 12, 19)}));
    QCOMPARE(s.ActiveView()->VisibleDays(), s.SelectedDays());
    // With no work days at all, SelectWorkDays falls back to the anchor day alone.
    o.WorkDays = 0;
    s.SetViewOptions(o);
    s.SelectWorkDays(f.Anchor());
    QCOMPARE(s.SelectedDays(), QList<QDate>{f.Anchor()});
  }

  // Dragging from Dec 8 to Dec 10 selects three days in the day view. Clicking the week strip
  // beside Dec 22 selects Monday 21 through Sunday 27 in the week view.
  void navigatorMouseSelectsDaysAndWeeks() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerDateNavigator* nav = s.DateNavigator();
    QSignalSpy spy(&s, &TScheduler::DateNavigatorSelectionChanged);
    const QDate from(2026, 12, 8), to(2026, 12, 10);
    QTest::mousePress(nav, Qt::LeftButton, {}, nav->DayRect(from).center());
    QTest::mouseMove(nav, nav->DayRect(to).center());
    QCOMPARE(spy.size(), 0);  // the owner hears once, on release
    QTest::mouseRelease(nav, Qt::LeftButton, {}, nav->DayRect(to).center());
    QCOMPARE(s.SelectedDays(), Range(from, 3));
    QCOMPARE(spy.size(), 1);
    QVERIFY(s.IsViewActive(TSchedulerViewMode::Day));
    const QRect strip = nav->WeekStripRect(QDate(2026, 12, 22));
    QVERIFY(!strip.isEmpty());
    QTest::mouseClick(nav, Qt::LeftButton, {}, strip.center());
    QCOMPARE(s.SelectedDays(), Range(QDate(2026, 12, 21), 7));
    QVERIFY(s.IsViewActive(TSchedulerViewMode::Week));
    // Ctrl-click on Dec 8 adds it to the selected week. The result is 8 days, with Dec 8 first
    // because the list is in date order.
    QTest::mouseClick(nav, Qt::LeftButton, Qt::ControlModifier, nav->DayRect(from).center());
    QCOMPARE(s.SelectedDays().first(), from);  // a day added to the week
    QCOMPARE(s.SelectedDays().size(), 8);
  }

  // Starts from the anchor, Dec 16. Right moves to the 17th, and Shift+Down extends by a week to
  // the 24th, which is 8 days. PageDown then moves the focus day a month on, to Jan 24, 2027, and
  // that date is visible in the navigator.
  void navigatorKeyboard() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerDateNavigator* nav = s.DateNavigator();
    nav->setFocus();
    QTest::keyClick(nav, Qt::Key_Right);
    QCOMPARE(s.SelectedDays(), QList<QDate>{f.Anchor().addDays(1)});
    QTest::keyClick(nav, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(s.SelectedDays(), Range(f.Anchor().addDays(1), 8));
    QTest::keyClick(nav, Qt::Key_PageDown);
    QCOMPARE(s.SelectedDays(), QList<QDate>{QDate(2027, 1, 24)});
    QVERIFY(!nav->DayRect(QDate(2027, 1, 24)).isEmpty());
    // A second PageDown reaches Feb 24, which lies past the navigator's shown months, so its first
    // month scrolls to February.
    QTest::keyClick(nav, Qt::Key_PageDown);
    QCOMPARE(nav->FirstMonth(), QDate(2027, 2, 1));  // scrolled to show it
  }

  // Five busy days are expected. The anchor's timed event gives the 16th. The all-day event from
  // Dec 30 to midnight on Jan 3 gives Dec 30, Dec 31, Jan 1 and Jan 2. The March event lies
  // outside the months the navigator shows from December, so it is not counted.
  void navigatorMarksDaysWithEvents() {
    SchedulerFixture f;
    TSchedulerDateNavigator* nav = f.Scheduler->DateNavigator();
    nav->SetFirstMonth(QDate(2026, 12, 1));
    f.Add(f.At(0, 9), f.At(0, 10), "one day");
    f.Add(f.At(14, 0), f.At(18, 0), "into January", true);
    f.Add(QDateTime(QDate(2027, 3, 1), QTime(9, 0)), QDateTime(QDate(2027, 3, 1), QTime(10, 0)),
          "not shown");
    const QSet<QDate> busy = nav->BusyDays();
    QCOMPARE(busy.size(), 5);
    QVERIFY(busy.contains(f.Anchor()));
    QVERIFY(busy.contains(QDate(2026, 12, 30)) && busy.contains(QDate(2027, 1, 2)));
    QVERIFY(!busy.contains(QDate(2027, 1, 3)));  // the all-day event ends at its midnight
  }

  // A 2×2 grid starting at February 2027 shows February through May. May 31 has a cell and June 1
  // does not.
  void navigatorGridFollowsRowsColumnsAndWeekStart() {
    TSchedulerDateNavigator nav;
    nav.SetFirstMonth(QDate(2027, 2, 1));
    nav.SetRowCount(2);
    nav.SetColumnCount(2);
    QVERIFY(!nav.DayRect(QDate(2027, 5, 31)).isEmpty());
    QVERIFY(nav.DayRect(QDate(2027, 6, 1)).isEmpty());
    // February 2027 starts on a Monday: first column with a Monday start,
    // second with a Sunday start.
    const int mondayX = nav.DayRect(QDate(2027, 2, 1)).x();
    // Feb 1 and Feb 8, 2027 are both Mondays, so with a Monday start they share the first column.
    QCOMPARE(nav.DayRect(QDate(2027, 2, 8)).x(), mondayX);
    nav.SetStartOfWeek(Qt::Sunday);
    QCOMPARE(nav.DayRect(QDate(2027, 2, 7)).x(), mondayX);
    // Feb 28, 2027 is a Sunday and, with a Sunday start, heads its row. The cell to its right
    // belongs to March inside February's block, so DateAt returns a null QDate.
    QCOMPARE(nav.DateAt(nav.DayRect(QDate(2027, 2, 28)).center()), QDate(2027, 2, 28));
    QCOMPARE(nav.DateAt(nav.DayRect(QDate(2027, 2, 28)).center() +
                        QPoint(nav.DayRect(QDate(2027, 2, 28)).width(), 0)),
             QDate());
  }

  // With a Sunday start, the anchor's week runs from Sunday the 13th to Saturday the 19th. Hiding
  // the weekend leaves Monday to Friday, the 14th to the 18th, whichever day the week starts on.
  void weekViewStartOfWeekAndWeekends_data() {
    QTest::addColumn<int>("weekStart");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("count");
    QTest::newRow("Monday") << int(Qt::Monday) << false << QDate(2026, 12, 14)
                            << QDate(2026, 12, 20) << 7;
    QTest::newRow("Sunday") << int(Qt::Sunday) << false << QDate(2026, 12, 13)
                            << QDate(2026, 12, 19) << 7;
    QTest::newRow("Monday, weekend hidden")
        << int(Qt::Monday) << true << QDate(2026, 12, 14) << QDate(2026, 12, 18) << 5;
    QTest::newRow("Sunday, weekend hidden")
        << int(Qt::Sunday) << true << QDate(2026, 12, 14) << QDate(2026, 12, 18) << 5;
  }

  // QTEST compares against the named column of the current data row. Every visible day must also
  // get a non-empty rect.
  void weekViewStartOfWeekAndWeekends() {
    QFETCH(int, weekStart);
    QFETCH(bool, hide);
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerViewOptions o = s.ViewOptions();
    o.StartOfWeek = static_cast<Qt::DayOfWeek>(weekStart);
    s.SetViewOptions(o);
    s.SetWeekOptions({.Layout = TSchedulerWeekLayout::TwoColumns,
                      .CompressWeekend = false,
                      .HideWeekend = hide});
    s.SetViewMode(TSchedulerViewMode::Week);
    const QList<QDate> days = f.View()->VisibleDays();
    QTEST(days.first(), "first");
    QTEST(days.last(), "last");
    QTEST(static_cast<int>(days.size()), "count");
    for (QDate d : days) QVERIFY(!f.View()->DayRect(d).isEmpty());
  }

  // In two columns, Monday to Wednesday fill the left column and Thursday heads the right. With
  // the weekend compressed, Saturday and Sunday stack in one weekday-sized cell, each at half
  // height.
  void weekViewColumnsAndCompressedWeekend() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    s.SetViewMode(TSchedulerViewMode::Week);
    s.SetWeekOptions({.Layout = TSchedulerWeekLayout::TwoColumns,
                      .CompressWeekend = true,
                      .HideWeekend = false});
    TSchedulerCustomView* v = f.View();
    const QRectF mon = v->DayRect(QDate(2026, 12, 14)), thu = v->DayRect(QDate(2026, 12, 17));
    const QRectF sat = v->DayRect(QDate(2026, 12, 19)), sun = v->DayRect(QDate(2026, 12, 20));
    QCOMPARE(thu.top(), mon.top());  // Thursday heads the right column
    QVERIFY(thu.left() > mon.left());
    QCOMPARE(sat.left(), sun.left());
    QCOMPARE(sun.top(), sat.bottom());
    QCOMPARE(sat.height() * 2, mon.height());
    // In one column, every day shares Monday's left edge and Sunday sits below Saturday.
    s.SetWeekOptions({.Layout = TSchedulerWeekLayout::OneColumn,
                      .CompressWeekend = false,
                      .HideWeekend = false});
    v = f.View();
    QCOMPARE(v->DayRect(QDate(2026, 12, 20)).left(), v->DayRect(QDate(2026, 12, 14)).left());
    QVERIFY(v->DayRect(QDate(2026, 12, 20)).top() > v->DayRect(QDate(2026, 12, 19)).top());
  }

  // The rows are whole weeks. Feb 1, 2027 is a Monday and February has 28 days, so 4 rows. With a
  // Sunday start the grid begins Jan 31 and Feb 28 opens a fifth row. Feb 1, 2028 is a Tuesday, so
  // the grid begins Monday Jan 31 and needs 5 rows. Aug 1, 2027 is a Sunday, so the grid begins
  // Jul 26 and Aug 30–31 need a sixth row.
  void monthViewPlacesDaysAcrossMonthEndsAndLeapYears_data() {
    QTest::addColumn<QDate>("month");
    QTest::addColumn<int>("weekStart");
    QTest::addColumn<int>("weeks");
    QTest::addColumn<QDate>("firstShown");
    QTest::newRow("Feb 2027 fills four weeks exactly")
        << QDate(2027, 2, 10) << int(Qt::Monday) << 4 << QDate(2027, 2, 1);
    QTest::newRow("Feb 2027 from Sunday needs five")
        << QDate(2027, 2, 10) << int(Qt::Sunday) << 5 << QDate(2027, 1, 31);
    QTest::newRow("Feb 2028 leap year")
        << QDate(2028, 2, 10) << int(Qt::Monday) << 5 << QDate(2028, 1, 31);
    QTest::newRow("Dec 2026 into January")
        << QDate(2026, 12, 10) << int(Qt::Monday) << 5 << QDate(2026, 11, 30);
    QTest::newRow("Aug 2027 six weeks")
        << QDate(2027, 8, 10) << int(Qt::Monday) << 6 << QDate(2027, 7, 26);
  }

  void monthViewPlacesDaysAcrossMonthEndsAndLeapYears() {
    QFETCH(QDate, month);
    QFETCH(int, weekStart);
    QFETCH(int, weeks);
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerViewOptions o = s.ViewOptions();
    o.StartOfWeek = static_cast<Qt::DayOfWeek>(weekStart);
    s.SetViewOptions(o);
    s.GoToDate(month, TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    const QList<QDate> days = v->VisibleDays();
    QCOMPARE(static_cast<int>(days.size()), weeks * 7);
    QTEST(days.first(), "firstShown");
    // The last day of the data row's month.
    const QDate last(month.year(), month.month(), month.daysInMonth());
    const QRectF lastCell = v->DayRect(last), next = v->DayRect(last.addDays(1));
    // Only when the next day does not start a new row does it sit directly right of the last cell.
    if (last.addDays(1).dayOfWeek() != weekStart) {  // the next month goes on in the same row
      QCOMPARE(next.top(), lastCell.top());
      QCOMPARE(next.left(), lastCell.right());
    }
    // The first shown day sits at x = 0.
    QCOMPARE(v->DayRect(days.first()).topLeft(), QPointF(0, v->DayRect(days.first()).top()));
    QCOMPARE(static_cast<TSchedulerMonthView*>(v)->Month(), QDate(month.year(), month.month(), 1));
  }

  // With the weekend hidden, Saturday has no cell and Friday reaches the right edge of the view.
  // With it compressed instead, Saturday sits above Sunday in a single column straight after
  // Friday.
  void monthViewHiddenAndCompressedWeekend() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    s.GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    s.SetMonthOptions({.CompressWeekend = false, .HideWeekend = true});
    TSchedulerCustomView* v = f.View();
    QVERIFY(v->DayRect(QDate(2026, 12, 19)).isEmpty());
    QCOMPARE(v->DayRect(QDate(2026, 12, 18)).right(), qreal(v->width()));
    s.SetMonthOptions({.CompressWeekend = true, .HideWeekend = false});
    v = f.View();
    const QRectF sat = v->DayRect(QDate(2026, 12, 19)), sun = v->DayRect(QDate(2026, 12, 20));
    QCOMPARE(sat.left(), sun.left());
    QCOMPARE(sat.bottom(), sun.top());
    QCOMPARE(sat.left(), v->DayRect(QDate(2026, 12, 18)).right());
    // With a Sunday start the two days are not neighbours: no compression.
    TSchedulerViewOptions o = s.ViewOptions();
    o.StartOfWeek = Qt::Sunday;
    s.SetViewOptions(o);
    v = f.View();
    QCOMPARE(v->DayRect(QDate(2026, 12, 20)).left(), 0.0);
  }

  // The expected column is the first of the month's offset from the start of the week, plus the
  // day of the month minus 1, counted from 0. Feb 2027 starts on a Monday: 0 + 28 − 1 = 27, or 28
  // with a Sunday start. March 2026 starts on a Sunday, so with a Monday start its offset is 6 and
  // the 31st lands in column 36, the widest row.
  void yearViewPlacesDaysByWeekday_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("weekStart");
    QTest::addColumn<int>("column");
    QTest::newRow("2028-02-29 leap day") << QDate(2028, 2, 29) << int(Qt::Monday) << 29;
    QTest::newRow("2027-02-28") << QDate(2027, 2, 28) << int(Qt::Monday) << 27;
    QTest::newRow("2027-02-28 Sunday start") << QDate(2027, 2, 28) << int(Qt::Sunday) << 28;
    QTest::newRow("longest row: Sunday the 1st, 31 days")
        << QDate(2026, 3, 31) << int(Qt::Monday) << 36;
    QTest::newRow("2026-12-31") << QDate(2026, 12, 31) << int(Qt::Monday) << 31;
  }

  // Checks both the static column rule and the laid-out cell. DayAt on a cell's center must give
  // back the same day.
  void yearViewPlacesDaysByWeekday() {
    QFETCH(QDate, day);
    QFETCH(int, weekStart);
    QTEST(TSchedulerYearView::ColumnOf(day, static_cast<Qt::DayOfWeek>(weekStart)), "column");
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerViewOptions o = s.ViewOptions();
    o.StartOfWeek = static_cast<Qt::DayOfWeek>(weekStart);
    s.SetViewOptions(o);
    s.GoToDate(day, TSchedulerViewMode::Year);
    auto* v = static_cast<TSchedulerYearView*>(f.View());
    const QRectF r = v->DayRect(day);
    QVERIFY(!r.isEmpty());
    QCOMPARE(v->DayAt(r.center()), day);
    // The cell after the month's last day is empty.
    const QDate last(day.year(), day.month(), day.daysInMonth());
    QCOMPARE(v->DayAt(v->DayRect(last).center() + QPointF(v->DayRect(last).width(), 0)), QDate());
  }

  // By default the year view lays out both the timed and the all-day event. With all-day events
  // only, the timed event on the anchor no longer hits, so EventAt there gives 0. The two-day bar
  // from the 17th to midnight on the 19th spans two cells less two pixels.
  void yearViewAllDayEventsOnly() {
    SchedulerFixture f;
    f.Add(f.At(0, 9), f.At(0, 10), "timed");
    const qint64 allDay = f.Add(f.At(1, 0), f.At(3, 0), "all day", true);
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Year);
    QCOMPARE(f.View()->LaidOutEventCount(), 2);
    f.Scheduler->SetYearOptions({.AllDayEventsOnly = true});
    TSchedulerCustomView* v = f.View();
    QVERIFY(!v->EventRect(allDay).isEmpty());
    QCOMPARE(v->EventAt(v->DayRect(f.Anchor()).center()), 0);
    // The two-day bar spans two cells.
    QCOMPARE(v->EventRect(allDay).width(), v->DayRect(f.Anchor()).width() * 2 - 2);
  }

  // Work time is rounded outwards to the time scale. With 60-minute rows, 9:30–17:10 becomes
  // 540–1080. With 15-minute rows, 8:05–17:10 becomes 480–1035. A finish before the start shows
  // the whole day, 0–1440, and 23:50 rounded up to the hour also reaches 1440.
  void dayViewWorkTimeBoundaries_data() {
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("finish");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("firstMinute");
    QTest::addColumn<int>("lastMinute");
    QTest::newRow("on the scale") << QTime(9, 30) << QTime(18, 0) << 30 << 570 << 1080;
    QTest::newRow("rounded outwards to the hour")
        << QTime(9, 30) << QTime(17, 10) << 60 << 540 << 1080;
    QTest::newRow("15 minute rows") << QTime(8, 5) << QTime(17, 10) << 15 << 480 << 1035;
    QTest::newRow("finish before start shows the day")
        << QTime(18, 0) << QTime(9, 0) << 30 << 0 << 1440;
    QTest::newRow("finish at 23:50") << QTime(0, 0) << QTime(23, 50) << 60 << 0 << 1440;
  }

  void dayViewWorkTimeBoundaries() {
    QFETCH(QTime, start);
    QFETCH(QTime, finish);
    QFETCH(int, scale);
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerViewOptions o = s.ViewOptions();
    o.WorkStart = start;
    o.WorkFinish = finish;
    s.SetViewOptions(o);
    TSchedulerDayOptions d = s.DayOptions();
    d.WorkTimeOnly = true;
    d.TimeScale = scale;
    s.SetDayOptions(d);
    auto* v = static_cast<TSchedulerDayView*>(f.View());
    QTEST(v->FirstMinute(), "firstMinute");
    QTEST(v->LastMinute(), "lastMinute");
  }

  // Work time is 9:00–17:00 and only work time is shown. The 6:00–8:00 event gets no rect. The
  // 8:00–10:00 event is clipped to start at 9:00. The scroll bar is reset and the layout redone so
  // both rects are measured from the same top.
  void dayViewHidesEventsOutsideWorkTimeAndClipsCrossingOnes() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    TSchedulerViewOptions o = s.ViewOptions();
    o.WorkStart = QTime(9, 0);
    o.WorkFinish = QTime(17, 0);
    s.SetViewOptions(o);
    TSchedulerDayOptions d = s.DayOptions();
    d.WorkTimeOnly = true;
    s.SetDayOptions(d);
    const qint64 early = f.Add(f.At(0, 6), f.At(0, 8), "early");
    const qint64 crossing = f.Add(f.At(0, 8), f.At(0, 10), "crossing");
    auto* v = static_cast<TSchedulerDayView*>(f.View());
    v->VerticalBar()->setValue(0);
    v->EnsureLayout();
    QVERIFY(v->EventRect(early).isEmpty());
    QCOMPARE(v->EventRect(crossing).top(), v->YOf(f.Anchor(), QTime(9, 0)));
    QCOMPARE(v->EventRect(crossing).bottom(), v->YOf(f.Anchor(), QTime(10, 0)));
  }

  // Events a and b overlap from 10:00 to 11:00, so they split the column equally side by side.
  // Event c starts exactly when b ends, which does not count as overlap, so it starts a new
  // cluster at more than 1.9 times a's width.
  void dayViewPutsOverlappingEventsSideBySide() {
    SchedulerFixture f;
    const qint64 a = f.Add(f.At(0, 9), f.At(0, 11), "a");
    const qint64 b = f.Add(f.At(0, 10), f.At(0, 12), "b");
    const qint64 c = f.Add(f.At(0, 12), f.At(0, 13), "c");
    auto* v = static_cast<TSchedulerDayView*>(f.View());
    v->ScrollToTime(QTime(8, 0));
    const QRectF ra = v->EventRect(a), rb = v->EventRect(b), rc = v->EventRect(c);
    QVERIFY(ra.right() <= rb.left());
    QCOMPARE(ra.width(), rb.width());
    QCOMPARE(rc.left(), ra.left());  // a new cluster starts full width
    QVERIFY(rc.width() > ra.width() * 1.9);
  }

  // Five all-day events on one day, capped at three lines, give an area of three lines. Each line
  // is the font height plus 4, and the area adds 4 more. The scroll bar's maximum of 2 is the five
  // lines minus the three shown.
  void allDayAreaLinesAndScrollBar() {
    SchedulerFixture f;
    for (int i = 0; i < 5; ++i) f.Add(f.At(0, 0), f.At(1, 0), QString::number(i), true);
    TScheduler::SetMaxAllDayLines(3);
    auto* v = static_cast<TSchedulerDayView*>(f.View());
    const int line = QFontMetrics(v->font()).height() + 4;
    QCOMPARE(v->AllDayArea().height(), 3.0 * line + 4);
    // Relies on the all-day bar being the second QScrollBar child.
    auto* bar = v->findChildren<QScrollBar*>().at(1);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 2);
    TSchedulerDayOptions d = f.Scheduler->DayOptions();
    d.AllDayScrollBar = TSchedulerScrollBarMode::Never;
    f.Scheduler->SetDayOptions(d);
    f.View();
    QVERIFY(!bar->isVisible());
    // Passing 0 lets all five lines fit.
    TScheduler::SetMaxAllDayLines(0);  // automatic: half of the lines that fit
    d.AllDayScrollBar = TSchedulerScrollBarMode::Default;
    f.Scheduler->SetDayOptions(d);
    f.View();
    QCOMPARE(v->AllDayArea().height(), 5.0 * line + 4);
    // Moving all-day events into the time columns shrinks the area to a single line.
    d.AllDayEventsInContent = true;  // all-day events move into the time columns
    f.Scheduler->SetDayOptions(d);
    f.View();
    QCOMPARE(v->AllDayArea().height(), 1.0 * line + 4);
  }

  // The Weeks selection gives the week of the 14th. Work days only then keeps Monday to Friday,
  // and work time only keeps 8:00–17:00, which is the default work time since it is not set here.
  void timeGridWorkTimeAndWorkDaysOnly() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    s.SelectDays({f.Anchor()}, TSchedulerSelectKind::Weeks);
    s.SetViewMode(TSchedulerViewMode::TimeGrid);
    s.SetTimeGridOptions({.WorkTimeOnly = true, .WorkDaysOnly = true});
    auto* v = static_cast<TSchedulerTimeGridView*>(f.View());
    QCOMPARE(v->VisibleDays(), Range(QDate(2026, 12, 14), 5));
    QCOMPARE(v->FirstMinute(), 8 * 60);
    QCOMPARE(v->LastMinute(), 17 * 60);
    // Hidden hours take no room: Monday's end is Tuesday's start.
    QCOMPARE(v->XOf(QDateTime(QDate(2026, 12, 14), QTime(17, 0))),
             v->XOf(QDateTime(QDate(2026, 12, 15), QTime(8, 0))));
    // Empty options bring back all seven days.
    s.SetTimeGridOptions({});
    v->EnsureLayout();
    QCOMPARE(v->VisibleDays().size(), 7);
  }

  // Each view asks the storage for its visible days only, and lays out
  // only what overlaps them.
  void viewsAskForTheirVisibleRangeOnly_data() {
    // The expected ranges are half-open at midnight: the day view asks for [16th, 17th), the week
    // view for [14th, 21st) and the year view for the whole of 2026. The laid-out counts grow view
    // by view: 2 for the 16th event and the one that reaches in from the 15th; 3 adding the 20th;
    // 4 adding Dec 3; 5 adding Feb 3. The June 2027 event is never laid out.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("laidOut");
    QTest::newRow("day") << int(TSchedulerViewMode::Day) << QDate(2026, 12, 16)
                         << QDate(2026, 12, 17) << 2;
    QTest::newRow("week") << int(TSchedulerViewMode::Week) << QDate(2026, 12, 14)
                          << QDate(2026, 12, 21) << 3;
    QTest::newRow("month") << int(TSchedulerViewMode::Month) << QDate(2026, 11, 30)
                           << QDate(2027, 1, 4) << 4;
    QTest::newRow("year") << int(TSchedulerViewMode::Year) << QDate(2026, 1, 1) << QDate(2027, 1, 1)
                          << 5;
  }

  // The asked ranges are cleared after GoToDate, so only the query made when the view is fetched
  // is counted, and it must be exactly one. The storage is reset before returning because the
  // local spy is destroyed before the fixture, and the scheduler must not keep pointing at it.
  void viewsAskForTheirVisibleRangeOnly() {
    QFETCH(int, mode);
    SchedulerFixture f;
    RangeSpyStorage spy;
    f.Scheduler->SetStorage(&spy);
    auto add = [&](QDate d, int hours) {
      TSchedulerEvent e;
      e.Start = QDateTime(d, QTime(9, 0));
      e.Finish = e.Start.addSecs(hours * 3600);
      spy.AddEvent(e);
    };
    add(QDate(2026, 12, 16), 1);   // in every view
    add(QDate(2026, 12, 15), 40);  // reaches into the 16th
    add(QDate(2026, 12, 20), 1);   // same week
    add(QDate(2026, 12, 3), 1);    // same month
    add(QDate(2026, 2, 3), 1);     // same year
    add(QDate(2027, 6, 3), 1);     // elsewhere
    f.Scheduler->GoToDate(f.Anchor(), static_cast<TSchedulerViewMode>(mode));
    spy.Asked.clear();
    TSchedulerCustomView* v = f.View();
    QCOMPARE(spy.Asked.size(), 1);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QCOMPARE(spy.Asked[0].first, QDateTime(from, QTime(0, 0)));
    QCOMPARE(spy.Asked[0].second, QDateTime(to, QTime(0, 0)));
    QTEST(v->LaidOutEventCount(), "laidOut");
    f.Scheduler->SetStorage(nullptr);
  }

  // A control squeezed to nothing still lays out, paints and hit-tests.
  void tinyControlPaintsEveryView() {
    // Has no checks: it passes if each view can resize to 3×2, render, take a click and answer
    // TimeAt without failing. The TimeAt result is ignored.
    SchedulerFixture f(QSize(30, 20));
    f.Add(f.At(0, 9), f.At(0, 10), "x");
    QImage image(30, 20, QImage::Format_ARGB32);
    for (auto mode : {TSchedulerViewMode::Day, TSchedulerViewMode::Week, TSchedulerViewMode::Month,
                      TSchedulerViewMode::TimeGrid, TSchedulerViewMode::Year}) {
      f.Scheduler->GoToDate(f.Anchor(), mode);
      TSchedulerCustomView* v = f.Scheduler->ActiveView();
      v->resize(3, 2);
      v->render(&image);
      QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(1, 1));
      v->TimeAt(QPointF(1, 1));
    }
  }

  // The box is created without a parent and ends up inside a container named ControlBox.
  // QTRY_VERIFY polls the event loop until the layout puts the view left of the navigator, then
  // right of it once ViewPosition is Right.
  void viewPositionAndNavigationArea() {
    SchedulerFixture f;
    TScheduler& s = *f.Scheduler;
    QWidget* box = new QWidget;
    s.SetControlBoxWidget(box);
    QCOMPARE(box->parentWidget()->objectName(), QStringLiteral("ControlBox"));
    QTRY_VERIFY(s.ActiveView()->mapTo(&s, QPoint(0, 0)).x() <
                s.DateNavigator()->mapTo(&s, QPoint(0, 0)).x());
    TSchedulerViewOptions o = s.ViewOptions();
    o.ViewPosition = TSchedulerViewPosition::Right;
    s.SetViewOptions(o);
    QTRY_VERIFY(s.ActiveView()->mapTo(&s, QPoint(0, 0)).x() >
                s.DateNavigator()->mapTo(&s, QPoint(0, 0)).x());
    // Hiding the control box also hides the widget placed in it.
    s.SetControlBoxVisible(false);
    QVERIFY(!s.IsControlBoxVisible());
    QVERIFY(!box->isVisible());
    s.SetDateNavigatorVisible(false);
    QVERIFY(!s.IsDateNavigatorVisible());
  }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(SchedulerViewsTest)
#include "SchedulerViewsTest.moc"
