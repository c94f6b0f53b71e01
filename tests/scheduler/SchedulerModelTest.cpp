// The parts of the scheduler without widgets: the event storage and its
// time index, the overlap layout, the selection rules, dates and labels.
#include <QSignalSpy>
#include <QTest>

#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerLabels.h"
#include "scheduler/TSchedulerMemoryStorage.h"
#include "scheduler/TSchedulerOverlapLayout.h"
#include "scheduler/TSchedulerPainter.h"
#include "scheduler/TSchedulerSelection.h"

using TPlace = TSchedulerOverlapLayout::TPlace;
using TInterval = TSchedulerOverlapLayout::TInterval;
// Lets lists of intervals and places serve as QTest data columns.
Q_DECLARE_METATYPE(QList<TInterval>)
Q_DECLARE_METATYPE(QList<TPlace>)

namespace {

QDateTime T(int day, int hour, int minute = 0) {
  return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

TSchedulerEvent Ev(const QDateTime& s, const QDateTime& f, const QString& caption = {}) {
  TSchedulerEvent e;
  e.Start = s;
  e.Finish = f;
  e.Caption = caption;
  return e;
}

QStringList Captions(const QList<TSchedulerEvent>& events) {
  QStringList out;
  for (const auto& e : events) out << e.Caption;
  return out;
}

}  // namespace

class SchedulerModelTest : public QObject {
  Q_OBJECT

 private slots:
  void storageGivesIncreasingIdsAndRefusesReversedTimes() {
    TSchedulerMemoryStorage s;
    // Ids are positive and grow with each add, even for identical events.
    const qint64 a = s.AddEvent(Ev(T(1, 9), T(1, 10)));
    const qint64 b = s.AddEvent(Ev(T(1, 9), T(1, 10)));
    QVERIFY(a > 0 && b > a);
    QVERIFY(s.DeleteEvent(b));
    QVERIFY(s.AddEvent(Ev(T(1, 9), T(1, 10))) > b);  // never reused
    // A finish before the start is refused with id 0; equal times are allowed, as the instant
    // event in the range test shows.
    QCOMPARE(s.AddEvent(Ev(T(1, 10), T(1, 9))), 0);
    TSchedulerEvent changed = *s.FindEvent(a);
    changed.Finish = T(1, 8);
    // ChangeEvent refuses reversed times as well, and the stored copy keeps its old finish.
    QVERIFY(!s.ChangeEvent(changed));
    QCOMPARE(s.FindEvent(a)->Finish, T(1, 10));
  }

  // Half-open ranges: an event ending exactly where the range starts is out;
  // one lasting weeks and starting long before is in (the long-event list).
  void rangeQueryFindsOverlapsOnly() {
    TSchedulerMemoryStorage s;
    s.AddEvent(Ev(T(10, 8), T(10, 9), "ends at start"));
    s.AddEvent(Ev(T(10, 8), T(10, 9, 1), "crosses start"));
    s.AddEvent(Ev(T(10, 12), T(10, 12), "instant inside"));
    s.AddEvent(Ev(T(10, 17), T(10, 18), "starts at end"));
    s.AddEvent(Ev(T(1, 0), T(31, 0), "month long"));
    s.AddEvent(Ev(T(9, 20), T(10, 10), "overnight"));
    s.AddEvent(Ev(T(11, 9), T(11, 10), "next day"));
    // Kept, in start order: month long, overnight, crosses start and the zero-length instant;
    // dropped: ends at start (finish equals range start), starts at end (start equals range end)
    // and next day.
    QCOMPARE(Captions(s.EventsInRange(T(10, 9), T(10, 17))),
             QStringList({"month long", "overnight", "crosses start", "instant inside"}));
  }

  void changingTimesMovesTheEventInTheIndex() {
    TSchedulerMemoryStorage s;
    const qint64 id = s.AddEvent(Ev(T(1, 9), T(1, 10), "e"));
    TSchedulerEvent e = *s.FindEvent(id);
    e.Start = T(20, 9);
    e.Finish = T(20, 10);
    QVERIFY(s.ChangeEvent(e));
    // The old day no longer finds the event, so the change left no entry behind in the index.
    QVERIFY(s.EventsInRange(T(1, 0), T(2, 0)).isEmpty());
    QCOMPARE(s.EventsInRange(T(20, 0), T(21, 0)).size(), 1);
    e.Finish = T(30, 10);  // becomes a long event
    QVERIFY(s.ChangeEvent(e));
    // A day near the end of its new span finds it.
    QCOMPARE(s.EventsInRange(T(29, 0), T(30, 0)).size(), 1);
  }

  // The walk by index used to cancel new events: deleting at i moves the
  // next event into i.
  void deletingByIndexKeepsTheWalkStable() {
    TSchedulerMemoryStorage s;
    for (int i = 0; i < 6; ++i) s.AddEvent(Ev(T(1 + i, 9), T(1 + i, 10), QString::number(i)));
    int index = 0;
    // EventCount is read again on each pass, and the index stays put after a delete because the
    // next event slides into it; captions 1, 3 and 5 are removed.
    while (index < s.EventCount()) {
      const TSchedulerEvent e = s.EventAt(index);
      if (e.Caption.toInt() % 2 == 1)
        s.DeleteEvent(e.ID);
      else
        ++index;
    }
    QCOMPARE(s.EventCount(), 3);
    QCOMPARE(Captions({s.EventAt(0), s.EventAt(1), s.EventAt(2)}), QStringList({"0", "2", "4"}));
    QCOMPARE(s.EventAt(3).ID, 0);  // out of range: an empty event, no crash
    QVERIFY(s.FindEvent(s.EventAt(2).ID).has_value());
  }

  void updateBatchingSendsOneChange() {
    TSchedulerMemoryStorage s;
    QSignalSpy changed(&s, &TSchedulerStorage::Changed);
    QSignalSpy added(&s, &TSchedulerStorage::EventAdded);
    s.BeginUpdate();
    // Nested twice: only the EndUpdate that brings the depth back to zero sends Changed.
    s.BeginUpdate();
    for (int i = 0; i < 3; ++i) s.AddEvent(Ev(T(1, 9), T(1, 10)));
    s.EndUpdate();
    QCOMPARE(changed.size(), 0);
    s.EndUpdate();
    QCOMPARE(changed.size(), 1);
    // EventAdded is not batched: one per add, against a single Changed.
    QCOMPARE(added.size(), 3);
    s.EndUpdate();  // unbalanced: ignored
    // Outside a batch each add sends its own Changed, which makes two.
    s.AddEvent(Ev(T(1, 9), T(1, 10)));
    QCOMPARE(changed.size(), 2);
  }

  void holidayEventsAreGeneratedOnce() {
    TSchedulerMemoryStorage s;
    TSchedulerHolidays h;
    h.Add(QDate(2026, 12, 23), "休日");
    h.Add(QDate(2027, 1, 1), "元日");
    // The second run finds both holidays already present and adds none.
    QCOMPARE(s.GenerateHolidayEvents(h), 2);
    QCOMPARE(s.GenerateHolidayEvents(h), 0);
    const auto events = s.EventsInRange(T(23, 0), T(24, 0));
    QCOMPARE(events.size(), 1);
    // Each holiday becomes an all-day event with the holiday's name as its caption.
    QVERIFY(events[0].IsAllDay());
    QCOMPARE(events[0].Caption, QStringLiteral("休日"));
  }

  void overlapLayout_data() {
    // Each interval is a start and an end; each place, as the rows show, is a column and the
    // column count of its overlap cluster.
    QTest::addColumn<QList<TInterval>>("in");
    QTest::addColumn<QList<TPlace>>("out");
    QTest::newRow("alone") << QList<TInterval>{{0, 10}} << QList<TPlace>{{0, 1}};
    QTest::newRow("touching ends do not overlap")
        << QList<TInterval>{{0, 10}, {10, 20}} << QList<TPlace>{{0, 1}, {0, 1}};
    QTest::newRow("two overlapping")
        << QList<TInterval>{{0, 10}, {5, 15}} << QList<TPlace>{{0, 2}, {1, 2}};
    // 12 to 20 overlaps only 5 to 15, so it takes column 0, free since 10; the cluster still
    // counts two columns.
    QTest::newRow("chain shares one cluster")
        << QList<TInterval>{{0, 10}, {5, 15}, {12, 20}} << QList<TPlace>{{0, 2}, {1, 2}, {0, 2}};
    QTest::newRow("three at once")
        << QList<TInterval>{{0, 10}, {0, 10}, {0, 10}} << QList<TPlace>{{0, 3}, {1, 3}, {2, 3}};
    // On equal starts the longer interval gets column 0, but the places come back in input order.
    QTest::newRow("longer first on equal start, input order kept")
        << QList<TInterval>{{0, 5}, {0, 20}} << QList<TPlace>{{1, 2}, {0, 2}};
    QTest::newRow("separate clusters count apart")
        << QList<TInterval>{{0, 10}, {0, 10}, {20, 30}} << QList<TPlace>{{0, 2}, {1, 2}, {0, 1}};
    // 0 to 10 frees column 1 at 10 and 10 to 20 takes it, so three intervals fit in two columns.
    QTest::newRow("freed column is reused")
        << QList<TInterval>{{0, 30}, {0, 10}, {10, 20}} << QList<TPlace>{{0, 2}, {1, 2}, {1, 2}};
    // A zero-length interval still takes up its start, so it overlaps 5 to 6.
    QTest::newRow("empty interval counts as one unit")
        << QList<TInterval>{{5, 5}, {5, 6}} << QList<TPlace>{{0, 2}, {1, 2}};
    // Intervals are placed in start order, so 0 to 25 gets column 0 even though it comes second.
    QTest::newRow("unsorted input")
        << QList<TInterval>{{20, 30}, {0, 25}} << QList<TPlace>{{1, 2}, {0, 2}};
  }

  void overlapLayout() {
    QFETCH(QList<TInterval>, in);
    QFETCH(QList<TPlace>, out);
    QCOMPARE(TSchedulerOverlapLayout::Arrange(in), out);
  }

  void selectionRules_data() {
    QTest::addColumn<QList<QDate>>("days");
    // kind 0 selects days and 1 selects whole weeks; weekStart is a Qt::DayOfWeek passed as an
    // int.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("weekStart");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("count");
    const QDate wed(2026, 12, 16);
    QTest::newRow("days sorted, duplicates dropped")
        << QList<QDate>{wed.addDays(1), wed, wed} << 0 << 1 << wed << wed.addDays(1) << 2;
    QTest::newRow("week from Monday") << QList<QDate>{wed} << 1 << int(Qt::Monday)
                                      << QDate(2026, 12, 14) << QDate(2026, 12, 20) << 7;
    QTest::newRow("week from Sunday") << QList<QDate>{wed} << 1 << int(Qt::Sunday)
                                      << QDate(2026, 12, 13) << QDate(2026, 12, 19) << 7;
    // With Monday first, a Sunday is the last day of its week, not the first day of the next.
    QTest::newRow("Sunday with Monday start belongs to the week before")
        << QList<QDate>{QDate(2026, 12, 20)} << 1 << int(Qt::Monday) << QDate(2026, 12, 14)
        << QDate(2026, 12, 20) << 7;
    // Days in two consecutive weeks select both whole weeks, 14 days across the new year.
    QTest::newRow("two weeks across a year end")
        << QList<QDate>{QDate(2026, 12, 31), QDate(2027, 1, 4)} << 1 << int(Qt::Monday)
        << QDate(2026, 12, 28) << QDate(2027, 1, 10) << 14;
    // Days about five months apart give only the week of the first day.
    QTest::newRow("capped at six weeks")
        << QList<QDate>{QDate(2026, 1, 1), QDate(2026, 6, 1)} << 1 << int(Qt::Monday)
        << QDate(2025, 12, 29) << QDate(2026, 1, 4) << 7;
  }

  void selectionRules() {
    QFETCH(QList<QDate>, days);
    QFETCH(int, kind);
    QFETCH(int, weekStart);
    TSchedulerSelection s;
    s.SelectDays(days, kind ? TSchedulerSelectKind::Weeks : TSchedulerSelectKind::Days,
                 static_cast<Qt::DayOfWeek>(weekStart));
    QTEST(s.First(), "first");
    QTEST(s.Last(), "last");
    QTEST(static_cast<int>(s.Days().size()), "count");
  }

  void emptyOrInvalidSelectionKeepsThePreviousOne() {
    TSchedulerSelection s;
    s.SelectDays({QDate(2026, 12, 16)}, TSchedulerSelectKind::Days, Qt::Monday);
    s.SelectDays({}, TSchedulerSelectKind::Days, Qt::Monday);
    // An empty list and an invalid date both leave the earlier selection as it was.
    s.SelectDays({QDate()}, TSchedulerSelectKind::Weeks, Qt::Monday);
    QCOMPARE(s.Days(), QList<QDate>{QDate(2026, 12, 16)});
  }

  void workDaysOfAWeek() {
    TSchedulerSelection s;
    const QDate sat(2026, 12, 19);
    // A Saturday selects the work days of its Monday-first week, the five days before it.
    s.SelectWorkDays(sat, 0x3E, Qt::Monday);  // Monday to Friday
    QCOMPARE(s.First(), QDate(2026, 12, 14));
    QCOMPARE(s.Last(), QDate(2026, 12, 18));
    s.SelectWorkDays(sat, 0, Qt::Monday);  // no work days: the day alone
    QCOMPARE(s.Days(), QList<QDate>{sat});
    s.SelectWorkDays(sat, 0x41, Qt::Sunday);  // Sunday and Saturday
    // Only the masked days are kept, so the result need not be contiguous: the Sunday and the
    // Saturday of one week.
    QCOMPARE(s.Days(), (QList<QDate>{QDate(2026, 12, 13), sat}));
  }

  void timeRangeIsOrdered() {
    TSchedulerSelection s;
    s.SetTimeRange(T(1, 12), T(1, 9), false);
    QCOMPARE(s.TimeStart(), T(1, 9));
    QCOMPARE(s.TimeFinish(), T(1, 12));
    QVERIFY(s.HasTimeRange());
    // A range whose start equals its finish counts as no range.
    s.SetTimeRange(T(1, 9), T(1, 9), false);
    QVERIFY(!s.HasTimeRange());
  }

  void datesUseJapaneseWeekdaysWhateverTheLocale() {
    // A German default locale must not change the weekday names; it is reset below because the
    // default is process-wide.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(TSchedulerDates::LongDate(QDate(2026, 12, 6)), QStringLiteral("2026年12月6日(日)"));
    QCOMPARE(TSchedulerDates::ShortDate(QDate(2027, 1, 2)), QStringLiteral("2027/01/02 (土)"));
    QCOMPARE(TSchedulerDates::DayHeader(QDate(2026, 12, 14)), QStringLiteral("12月14日(月)"));
    QLocale::setDefault(QLocale::system());
  }

  void eventLastDayTreatsMidnightAsTheDayBefore() {
    // A finish exactly at midnight ends on the day before, one minute past midnight reaches the
    // next day, and a zero-length event stays on its own day.
    QCOMPARE(Ev(T(1, 0), T(2, 0)).LastDay(), QDate(2026, 12, 1));
    QCOMPARE(Ev(T(1, 22), T(2, 0, 1)).LastDay(), QDate(2026, 12, 2));
    QCOMPARE(Ev(T(1, 9), T(1, 9)).LastDay(), QDate(2026, 12, 1));
    // One full day from midnight to midnight already counts as long, while 9:00 to 23:00 does not.
    QVERIFY(Ev(T(1, 0), T(2, 0)).IsLong());
    QVERIFY(!Ev(T(1, 9), T(1, 23)).IsLong());
  }

  void defaultLabelsAndColorRefs() {
    TSchedulerLabels& labels = TSchedulerLabels::Instance();
    // The labels are one shared instance, so the defaults are restored first in case another test
    // changed them.
    labels.ResetToDefaults();
    QCOMPARE(labels.Count(), 11);
    QCOMPARE(labels.Items()[0].Caption, QStringLiteral("なし"));
    QCOMPARE(labels.Items()[1].Caption, QStringLiteral("重要"));
    // $008496FC: red FC, green 96, blue 84.
    QCOMPARE(labels.Items()[1].Color, QColor(0xFC, 0x96, 0x84));
    QCOMPARE(TSchedulerLabels::ToColorRef(QColor(0xFC, 0x96, 0x84)), 0x008496FCu);
    QCOMPARE(labels.Items()[10].Caption, QStringLiteral("電話する"));
    QCOMPARE(labels.IndexOfColor(QColor(0xFC, 0x96, 0x84)), 1);
    QCOMPARE(labels.IndexOfColor(QColor(1, 2, 3)), -1);
  }

  // The quick width test agrees with shaped text, whatever the script;
  // a character beyond the basic plane is not measured as two halves.
  void quickWidthTestAgreesWithShapedText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << QStringLiteral("Meeting with the team");
    QTest::newRow("time") << QStringLiteral("10:15-11:45 Lunch");
    QTest::newRow("japanese") << QStringLiteral("予定 会議室で打ち合わせ");
    QTest::newRow("beyond the basic plane") << QStringLiteral("𠮷野家で昼食𠮷");
  }
  void quickWidthTestAgreesWithShapedText() {
    QFETCH(QString, text);
    QFont f(QStringLiteral("Sans"));
    f.setPointSize(9);
    const QFontMetrics fm(f);
    const qreal shaped = fm.horizontalAdvance(text);
    // Two pixels of slack over the shaped width fit, while 85% of that width does not.
    QVERIFY(TSchedulerPainter::FitsWidth(fm, text, shaped + 2));
    QVERIFY(!TSchedulerPainter::FitsWidth(fm, text, shaped * 0.85));
    // Zero width holds no text except the empty string.
    QVERIFY(!TSchedulerPainter::FitsWidth(fm, text, 0));
    QVERIFY(TSchedulerPainter::FitsWidth(fm, QString(), 0));
  }
};

QTEST_MAIN(SchedulerModelTest)
#include "SchedulerModelTest.moc"
