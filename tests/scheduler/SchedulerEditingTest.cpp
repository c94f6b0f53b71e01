// Direct editing driven by simulated mouse, key and input-method events:
// drag-create with in-place caption (Japanese composition included), move,
// resize, deletion through the before-deleting hook, the event editor.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "SchedulerFixture.h"
#include "scheduler/TSchedulerDayView.h"
#include "scheduler/TSchedulerEventEditor.h"
#include "scheduler/TSchedulerInplaceEdit.h"
#include "scheduler/TSchedulerTimeGridView.h"

class SchedulerEditingTest : public QObject {
  Q_OBJECT

  // A day view of two days, scrolled so that 8:00 is at the top.
  struct DayFixture : SchedulerFixture {
    // The scheduler's active view once two days are selected.
    TSchedulerDayView* Day = nullptr;
    DayFixture() {
      Scheduler->SelectDays({Anchor(), Anchor().addDays(1)}, TSchedulerSelectKind::Days);
      // The cast relies on a Days selection making a day view active.
      Day = static_cast<TSchedulerDayView*>(Scheduler->ActiveView());
      // Scrolling and laying out before any point is computed keeps PointOf in step with what the
      // widget shows.
      Day->ScrollToTime(QTime(8, 0));
      Day->EnsureLayout();
    }
    // Maps a day offset and a time of day to a widget point through the current layout, so the
    // layout must be refreshed after anything moves.
    QPoint P(int dayOffset, int hour, int minute = 0) const {
      return Day->PointOf(At(dayOffset, hour, minute)).toPoint();
    }
    // Pressing, moving to the midpoint and then to the target, and releasing makes the view see a
    // real drag, not a click. Laying out afterwards keeps later P and EventRect calls current.
    void Drag(QPoint from, QPoint to) {
      QTest::mousePress(Day, Qt::LeftButton, {}, from);
      QTest::mouseMove(Day, (from + to) / 2);
      QTest::mouseMove(Day, to);
      QTest::mouseRelease(Day, Qt::LeftButton, {}, to);
      Day->EnsureLayout();
    }
  };

  // Sends composition text without committing it, as an input method does while the user is still
  // converting.
  static void SendPreedit(QWidget* w, const QString& text) {
    QInputMethodEvent e(text, {});
    QCoreApplication::sendEvent(w, &e);
  }
  // Sends only a commit string, which ends the composition and inserts the text.
  static void SendCommit(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
  }

 private slots:
  void dragOutARangeAndTypeTheCaption() {
    DayFixture f;
    f.Drag(f.P(0, 10, 5), f.P(0, 11, 20));
    const TSchedulerSelection& sel = f.Scheduler->Selection();
    QCOMPARE(sel.TimeStart(), f.At(0, 10));
    QCOMPARE(sel.TimeFinish(), f.At(0, 11, 30));  // snapped to the 30-minute rows
    // Typing while a range is selected opens the in-place editor with the first keys already in
    // it.
    QTest::keyClicks(f.Day, "Lunch");
    TSchedulerInplaceEdit* edit = f.Day->InplaceEditor();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("Lunch"));
    // Return creates one event for the selected range and selects it.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.Storage.EventCount(), 1);
    const TSchedulerEvent e = f.Storage.EventAt(0);
    QCOMPARE(e.Caption, QStringLiteral("Lunch"));
    QCOMPARE(e.Start, f.At(0, 10));
    QCOMPARE(e.Finish, f.At(0, 11, 30));
    QCOMPARE(f.Scheduler->SelectedEventId(), e.ID);
  }

  void dragUpwardsAndAcrossTheAllDayArea() {
    DayFixture f;
    // Dragging upwards still orders start before finish. 14:40 lies in the 14:30 row and 13:10 in
    // the 13:00 row, so the range is 13:00-15:00.
    f.Drag(f.P(0, 14, 40), f.P(0, 13, 10));
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(0, 13));
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), f.At(0, 15));
    const QRectF area = f.Day->AllDayArea();
    // Across the all-day area of both days, the selection becomes whole days, from midnight of day
    // 0 to midnight of day 2.
    f.Drag(QPoint(area.left() + 5, area.center().y()), QPoint(area.right() - 5, area.center().y()));
    QVERIFY(f.Scheduler->Selection().TimeRangeAllDay());
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(0, 0));
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), f.At(2, 0));
    QTest::keyClicks(f.Day, "Trip");
    // Enter finishes the caption like Return, and the event made from an all-day selection is
    // all-day.
    QTest::keyClick(f.Day->InplaceEditor(), Qt::Key_Enter);
    QVERIFY(f.Storage.EventAt(0).IsAllDay());
  }

  // Enter while a composition is open confirms the conversion, not the edit.
  void japaneseCompositionShowsInPlaceAndCommits() {
    DayFixture f;
    f.Drag(f.P(1, 9), f.P(1, 9, 50));
    f.Day->setFocus();
    // The first preedit opens the in-place editor and shows the composition there, while its text
    // stays empty.
    SendPreedit(f.Day, QStringLiteral("かいぎ"));
    TSchedulerInplaceEdit* edit = f.Day->InplaceEditor();
    QVERIFY(edit);
    QCOMPARE(edit->PreeditText(), QStringLiteral("かいぎ"));
    QVERIFY(edit->text().isEmpty());
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!edit->IsFinished());
    QCOMPARE(f.Storage.EventCount(), 0);
    // The conversion replaces the kana preedit, and the commit moves it into the text and ends
    // composing.
    SendPreedit(edit, QStringLiteral("会議"));
    SendCommit(edit, QStringLiteral("会議"));
    QVERIFY(!edit->IsComposing());
    QCOMPARE(edit->text(), QStringLiteral("会議"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.Storage.EventCount(), 1);
    QCOMPARE(f.Storage.EventAt(0).Caption, QStringLiteral("会議"));
    // The 9:00-9:50 drag on the second day snaps to 9:00-10:00.
    QCOMPARE(f.Storage.EventAt(0).Start, f.At(1, 9));
    QCOMPARE(f.Storage.EventAt(0).Finish, f.At(1, 10));
  }

  void escapeOrBlankCaptionCreatesNothing() {
    DayFixture f;
    // A press and release at one point selects the single row at 9:00.
    f.Drag(f.P(0, 9), f.P(0, 9));
    QTest::keyClicks(f.Day, "x");
    QTest::keyClick(f.Day->InplaceEditor(), Qt::Key_Escape);
    // After Escape discards the typed x, F2 opens the editor again, and a caption of spaces only
    // is refused too.
    QTest::keyClick(f.Day, Qt::Key_F2);
    QTest::keyClicks(f.Day->InplaceEditor(), "   ");
    QTest::keyClick(f.Day->InplaceEditor(), Qt::Key_Return);
    QCOMPARE(f.Storage.EventCount(), 0);
  }

  void arrowKeysMoveAndStretchTheRange() {
    DayFixture f;
    f.Drag(f.P(0, 10), f.P(0, 10));
    // Down moves the one-row range to 10:30-11:00, Shift+Down extends its finish to 11:30, and
    // Right moves it to the second day with the times kept.
    QTest::keyClick(f.Day, Qt::Key_Down);
    QTest::keyClick(f.Day, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(f.Day, Qt::Key_Right);
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(1, 10, 30));
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), f.At(1, 11, 30));
    QTest::keyClick(f.Day, Qt::Key_Right);  // no third column: stays
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(1, 10, 30));
    QTest::keyClick(f.Day, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(f.Day, Qt::Key_Up, Qt::ShiftModifier);  // would be empty: stays one row
    // The first Shift+Up gives 10:30-11:00. The second is ignored because it would leave no rows.
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), f.At(1, 11));
    QTest::keyClicks(f.Day, "K");
    QTest::keyClick(f.Day->InplaceEditor(), Qt::Key_Return);
    QCOMPARE(f.Storage.EventAt(0).Start, f.At(1, 10, 30));
  }

  // A click elsewhere ends the edit; the event still gets the range it was
  // typed for.
  void clickingElsewhereCommitsToTheTypedRange() {
    DayFixture f;
    f.Drag(f.P(0, 9), f.P(0, 9));
    QTest::keyClicks(f.Day, "A");
    QTest::mousePress(f.Day, Qt::LeftButton, {}, f.P(1, 15));
    QTest::mouseRelease(f.Day, Qt::LeftButton, {}, f.P(1, 15));
    QCOMPARE(f.Storage.EventCount(), 1);
    QCOMPARE(f.Storage.EventAt(0).Start, f.At(0, 9));
    // The event took its 9:00 start on day 0 from the earlier selection, while the click moved the
    // selection to 15:00 on day 1.
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(1, 15));
  }

  void dragAnEventToMoveItWithinAndAcrossDays() {
    DayFixture f;
    const qint64 id = f.Add(f.At(0, 9), f.At(0, 10, 30), "move me");
    // The event is added after the fixture laid out, so the view must lay out again before its
    // rect can be hit.
    f.Day->EnsureLayout();
    QSignalSpy changes(&f.Storage, &TSchedulerStorage::EventChanged);
    // Grabbing at 9:15 and releasing at 13:15 moves the event by four hours with its 90 minutes
    // kept, so it runs 13:00-14:30.
    f.Drag(f.P(0, 9, 15), f.P(0, 13, 15));
    QCOMPARE(changes.size(), 1);  // written once, on release
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 13));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 14, 30));
    // Across days the grab offset is kept too: 13:15 on day 0 to 8:15 on day 1 gives a start of
    // 8:00.
    f.Drag(f.P(0, 13, 15), f.P(1, 8, 15));
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(1, 8));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(1, 9, 30));
    f.Drag(f.P(1, 8, 15), f.P(1, 8, 20));  // same slot: no write
    QCOMPARE(changes.size(), 2);
  }

  void dragTheEdgesToResize() {
    DayFixture f;
    const qint64 id = f.Add(f.At(0, 10), f.At(0, 11), "resize me");
    f.Day->EnsureLayout();
    const QRectF r = f.Day->EventRect(id);
    const int x = static_cast<int>(r.center().x());
    // Pressing just inside the bottom edge resizes the finish, and releasing at 12:40 snaps it up
    // to the row end, 13:00.
    f.Drag(QPoint(x, static_cast<int>(r.bottom()) - 1), f.P(0, 12, 40));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 13));
    const QRectF r2 = f.Day->EventRect(id);
    // Just inside the top edge moves the start, and 9:10 snaps down to 9:00.
    f.Drag(QPoint(x, static_cast<int>(r2.top()) + 1), f.P(0, 9, 10));
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 9));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 13));
    // Dragging the top edge below the bottom leaves one row.
    const QRectF r3 = f.Day->EventRect(id);
    // Releasing at 16:00, past the 13:00 finish, stops the start one 30-minute row short, at
    // 12:30.
    f.Drag(QPoint(x, static_cast<int>(r3.top()) + 1), f.P(0, 16));
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 12, 30));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 13));
  }

  void monthViewMovesByWholeDays() {
    SchedulerFixture f;
    const qint64 id = f.Add(f.At(0, 9, 45), f.At(0, 11), "m");
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    const QPoint from = v->EventRect(id).center().toPoint();
    // Eight day cells later shifts both dates by eight days and keeps 9:45 and 11:00.
    const QPoint to = v->DayRect(f.Anchor().addDays(8)).center().toPoint();
    QTest::mousePress(v, Qt::LeftButton, {}, from);
    QTest::mouseMove(v, to);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(8, 9, 45));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(8, 11));
  }

  void monthViewDragSelectsDaysForAnAllDayEvent() {
    SchedulerFixture f;
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    // The drag covers three day cells, so the created event runs from midnight of day 0 to
    // midnight of day 3 and gets a visible bar.
    const QPoint from = v->DayRect(f.Anchor()).center().toPoint();
    const QPoint to = v->DayRect(f.Anchor().addDays(2)).center().toPoint();
    QTest::mousePress(v, Qt::LeftButton, {}, from);
    QTest::mouseMove(v, to);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    QTest::keyClicks(v, "Trip");
    QTest::keyClick(v->InplaceEditor(), Qt::Key_Return);
    QCOMPARE(f.Storage.EventCount(), 1);
    const TSchedulerEvent e = f.Storage.EventAt(0);
    QVERIFY(e.IsAllDay());
    QCOMPARE(e.Start, f.At(0, 0));
    QCOMPARE(e.Finish, f.At(3, 0));
    QVERIFY(!f.View()->EventRect(e.ID).isEmpty());
  }

  // A point just inside the left or right end of the event's piece in a day
  // cell, found by probing the cell.
  static QPoint PieceEnd(const TSchedulerCustomView* v, qint64 id, QDate day, bool left) {
    // Scans the cell from the top and uses the first row that hits the event. It presses one pixel
    // in from the found end and three rows lower. An empty point means no piece was found, which
    // callers check.
    const QRect cell = v->DayRect(day).toRect();
    for (int y = cell.top(); y < cell.bottom(); ++y) {
      int first = -1, last = -1;
      for (int x = cell.left(); x < cell.right(); ++x) {
        if (v->EventAt(QPointF(x + 0.5, y + 0.5)) != id) continue;
        if (first < 0) first = x;
        last = x;
      }
      if (first >= 0) return QPoint(left ? first + 1 : last - 1, y + 3);
    }
    return {};
  }

  // Week and month bars: the left end of the first piece moves the start,
  // the right end of the last piece the finish, by whole days with the
  // times kept; dragging one end past the other leaves the shortest event.
  void cellViewsResizeByWholeDays_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("shape");  // 0: all-day Wed-Thu, 1: Wed 9:45-Thu 11:00, 2: Wed 9:45-11:00
    QTest::addColumn<bool>("startEdge");
    QTest::addColumn<int>("toDay");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("finish");
    const int week = int(TSchedulerViewMode::Week), month = int(TSchedulerViewMode::Month);
    auto at = [](int day, int h, int m = 0) { return SchedulerFixture::At(day, h, m); };
    // A finish dropped on day 4 takes all of day 4, so it lands on midnight of day 5.
    QTest::newRow("month all-day finish later") << month << 0 << false << 4 << at(0, 0) << at(5, 0);
    QTest::newRow("month all-day start earlier")
        << month << 0 << true << -2 << at(-2, 0) << at(2, 0);
    // The start dragged past the finish stops at day 1, the finish's last day, leaving a one-day
    // event.
    QTest::newRow("month all-day start past finish")
        << month << 0 << true << 6 << at(1, 0) << at(2, 0);
    QTest::newRow("month all-day finish before start")
        << month << 0 << false << -3 << at(0, 0) << at(1, 0);
    QTest::newRow("month long timed finish next week")
        << month << 1 << false << 8 << at(0, 9, 45) << at(8, 11);
    // For a timed event over two days, the start cannot pass the finish's day. It moves to
    // Thursday 9:45 and still ends at 11:00.
    QTest::newRow("month long timed start past finish")
        << month << 1 << true << 3 << at(1, 9, 45) << at(1, 11);
    QTest::newRow("month short timed finish later")
        << month << 2 << false << 2 << at(0, 9, 45) << at(2, 11);
    // A one-day timed event is already as short as it can be, so the start stays and nothing is
    // written.
    QTest::newRow("month short timed start cannot pass")
        << month << 2 << true << 1 << at(0, 9, 45) << at(0, 11);
    QTest::newRow("week all-day finish later") << week << 0 << false << 3 << at(0, 0) << at(4, 0);
    QTest::newRow("week long timed start earlier")
        << week << 1 << true << -2 << at(-2, 9, 45) << at(1, 11);
  }
  void cellViewsResizeByWholeDays() {
    QFETCH(int, mode);
    QFETCH(int, shape);
    QFETCH(bool, startEdge);
    QFETCH(int, toDay);
    SchedulerFixture f;
    const qint64 id = shape == 0   ? f.Add(f.At(0, 0), f.At(2, 0), "bar", true)
                      : shape == 1 ? f.Add(f.At(0, 9, 45), f.At(1, 11), "bar")
                                   : f.Add(f.At(0, 9, 45), f.At(0, 11), "bar");
    f.Scheduler->GoToDate(f.Anchor(), static_cast<TSchedulerViewMode>(mode));
    TSchedulerCustomView* v = f.View();
    // The start edge is always looked for in the first day's cell. The finish edge is in the last
    // day's cell, which is day 0 for the one-day shape.
    const int endDay = startEdge || shape == 2 ? 0 : 1;
    const QPoint grab = PieceEnd(v, id, f.Anchor().addDays(endDay), startEdge);
    QVERIFY(!grab.isNull());
    const QPoint to = v->DayRect(f.Anchor().addDays(toDay)).center().toPoint();
    QSignalSpy changes(&f.Storage, &TSchedulerStorage::EventChanged);
    QTest::mousePress(v, Qt::LeftButton, {}, grab);
    QTest::mouseMove(v, to);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, finish);
    // Only the short timed event grabbed at its start keeps its times, and then no change is
    // signalled.
    const bool unchanged = shape == 2 && startEdge;
    QCOMPARE(changes.size(), unchanged ? 0 : 1);  // written once, on release
    QCOMPARE(f.Storage.FindEvent(id)->Start, start);
    QCOMPARE(f.Storage.FindEvent(id)->Finish, finish);
  }

  void cellViewPressInsideABarStillMoves() {
    SchedulerFixture f;
    const qint64 id = f.Add(f.At(0, 0), f.At(2, 0), "bar", true);
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    TSchedulerCustomView* v = f.View();
    const QRectF r = v->EventRect(id);
    // Ten pixels in from the left end is inside the bar, so the press moves the event. One cell
    // width to the right is one day later.
    const QPoint grab(int(r.left()) + 10, int(r.center().y()));
    const QPoint to = grab + QPoint(int(v->DayRect(f.Anchor()).width()), 0);
    QTest::mousePress(v, Qt::LeftButton, {}, grab);
    QTest::mouseMove(v, to);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(1, 0));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(3, 0));
  }

  // The ends of a time grid bar move by the time scale (15 minutes here),
  // keeping unaligned times in step; the event never shrinks to nothing.
  void timeGridResizesByTheTimeScale() {
    SchedulerFixture f;
    TSchedulerDayOptions o = f.Scheduler->DayOptions();
    // A 15-minute scale sets the step for moving and resizing in this grid.
    o.TimeScale = 15;
    f.Scheduler->SetDayOptions(o);
    f.Scheduler->SelectDays({f.Anchor(), f.Anchor().addDays(1)}, TSchedulerSelectKind::Days);
    f.Scheduler->SetViewMode(TSchedulerViewMode::TimeGrid);
    // 10:05-11:05 is off the 15-minute slots, so each edge keeps its 5-minute offset from the slot
    // it moves to.
    const qint64 id = f.Add(f.At(0, 10, 5), f.At(0, 11, 5), "grid");
    auto* v = static_cast<TSchedulerTimeGridView*>(f.View());
    auto drag = [&](bool startEdge, const QDateTime& to) {
      v->EnsureLayout();
      const QRectF r = v->EventRect(id);
      const int y = int(r.center().y());
      // One pixel inside the left or right end picks the start or finish edge. The target is one
      // pixel right of the time's x, inside its slot.
      const QPoint grab(startEdge ? int(r.left()) + 1 : int(r.right()) - 1, y);
      const QPoint dest(int(v->XOf(to)) + 1, y);
      QTest::mousePress(v, Qt::LeftButton, {}, grab);
      QTest::mouseMove(v, dest);
      QTest::mouseRelease(v, Qt::LeftButton, {}, dest);
    };
    drag(false, f.At(0, 12, 7));  // the finish's slot 11:00 -> 12:00
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 10, 5));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 12, 5));
    drag(true, f.At(0, 9, 20));  // 10:00 -> 9:15
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 9, 20));
    // The start stops one 15-minute step before the 12:05 finish, at 11:50.
    drag(true, f.At(1, 9));  // far past the finish: one step short of it
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 11, 50));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 12, 5));
    drag(false, f.At(0, 8));  // the finish cannot pass the start either
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 12, 5));
    QVERIFY(f.Storage.FindEvent(id)->Finish > f.Storage.FindEvent(id)->Start);
  }

  void timeGridDragCreatesAndMoves() {
    SchedulerFixture f;
    f.Scheduler->SelectDays({f.Anchor(), f.Anchor().addDays(1)}, TSchedulerSelectKind::Days);
    f.Scheduler->SetViewMode(TSchedulerViewMode::TimeGrid);
    auto* v = static_cast<TSchedulerTimeGridView*>(f.View());
    QVERIFY(v->XOf(f.At(0, 15)) < v->width());  // scrolled to the work start
    const int y = v->height() / 2;
    auto x = [&](int hour, int minute) {
      return static_cast<int>(v->XOf(f.At(0, hour, minute))) + 1;
    };
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(x(10, 0), y));
    // The drag from 10:00 to 11:10 snaps the finish out to 11:30.
    QTest::mouseMove(v, QPoint(x(11, 10), y));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(x(11, 10), y));
    QCOMPARE(f.Scheduler->Selection().TimeStart(), f.At(0, 10));
    QCOMPARE(f.Scheduler->Selection().TimeFinish(), f.At(0, 11, 30));
    QTest::keyClicks(v, "G");
    QTest::keyClick(v->InplaceEditor(), Qt::Key_Return);
    const qint64 id = f.Storage.EventAt(0).ID;
    v->EnsureLayout();
    const QPoint grab = v->EventRect(id).center().toPoint();
    QTest::mousePress(v, Qt::LeftButton, {}, grab);
    // The offset is the distance between the x of 10:00 and 14:00, so the event moves by four
    // hours whatever the pixel scale.
    QTest::mouseMove(v, grab + QPoint(x(14, 0) - x(10, 0), 0));
    QTest::mouseRelease(v, Qt::LeftButton, {}, grab + QPoint(x(14, 0) - x(10, 0), 0));
    QCOMPARE(f.Storage.FindEvent(id)->Start, f.At(0, 14));
    QCOMPARE(f.Storage.FindEvent(id)->Finish, f.At(0, 15, 30));
  }

  void deletingAsksTheHook() {
    DayFixture f;
    const qint64 id = f.Add(f.At(0, 9), f.At(0, 10), "keep?");
    f.Day->EnsureLayout();
    QList<qint64> asked;
    bool allow = false;
    // The hook sees each event about to be deleted, and its result decides. Here it records the
    // ids and returns allow.
    f.Scheduler->SetBeforeDeleting([&](const TSchedulerEvent& e) {
      asked << e.ID;
      return allow;
    });
    QSignalSpy clicked(f.Day, &TSchedulerCustomView::EventClicked);
    QTest::mouseClick(f.Day, Qt::LeftButton, {}, f.P(0, 9, 10));
    QCOMPARE(f.Scheduler->SelectedEventId(), id);
    QCOMPARE(clicked.size(), 1);
    // With allow false, Delete asks about the selected event and keeps it.
    QTest::keyClick(f.Day, Qt::Key_Delete);
    QCOMPARE(asked, QList<qint64>{id});
    QVERIFY(f.Storage.FindEvent(id).has_value());
    allow = true;
    QSignalSpy deleted(f.Scheduler.get(), &TScheduler::EventDeleted);
    // Now the hook allows it: the event is removed, EventDeleted fires once and the selection is
    // cleared to 0.
    QTest::keyClick(f.Day, Qt::Key_Delete);
    QVERIFY(!f.Storage.FindEvent(id).has_value());
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(f.Scheduler->SelectedEventId(), 0);
    QTest::keyClick(f.Day, Qt::Key_Delete);  // nothing selected: nothing asked
    QCOMPARE(asked.size(), 2);
  }

  void doubleClickOpensTheEditor() {
    DayFixture f;
    const qint64 id = f.Add(f.At(0, 9), f.At(0, 10), "old");
    f.Day->EnsureLayout();
    QTest::mouseDClick(f.Day, Qt::LeftButton, {}, f.P(0, 9, 10));
    auto* editor = f.Scheduler->findChild<TSchedulerEventEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->CaptionEdit()->text(), QStringLiteral("old"));
    editor->CaptionEdit()->setText(QStringLiteral("new"));
    editor->FinishEdit()->setDateTime(f.At(0, 8));  // before the start: refused
    editor->accept();
    // A refused accept keeps the dialog open and stores nothing, not even the new caption.
    QVERIFY(editor->isVisible());
    QCOMPARE(f.Storage.FindEvent(id)->Caption, QStringLiteral("old"));
    editor->FinishEdit()->setDateTime(f.At(0, 12));
    editor->LabelBox()->setCurrentIndex(2);  // the second label, "重要"
    editor->accept();
    const TSchedulerEvent e = *f.Storage.FindEvent(id);
    QCOMPARE(e.Caption, QStringLiteral("new"));
    QCOMPARE(e.Finish, f.At(0, 12));
    // Box index 2 matches Items()[1], one entry ahead of the label list.
    QCOMPARE(e.LabelColor, TSchedulerLabels::Instance().Items()[1].Color);
  }

  void editorStoresAllDayEventsFromMidnightToMidnight() {
    DayFixture f;
    f.Scheduler->SelectTime(f.At(0, 9), f.At(1, 10));
    // EditEvent(0) opens the editor for a new event over the current selection, 9:00 on day 0 to
    // 10:00 on day 1.
    auto* editor = static_cast<TSchedulerEventEditor*>(f.Scheduler->EditEvent(0));
    QVERIFY(editor);
    editor->CaptionEdit()->setText(QStringLiteral("two days"));
    editor->AllDayBox()->setChecked(true);
    // Checking all-day widens the range to whole days: midnight of day 0 to midnight after day 1.
    editor->accept();
    QCOMPARE(f.Storage.EventCount(), 1);
    const TSchedulerEvent e = f.Storage.EventAt(0);
    QVERIFY(e.IsAllDay());
    QCOMPARE(e.Start, f.At(0, 0));
    QCOMPARE(e.Finish, f.At(2, 0));
  }

  void editorDeleteGoesThroughTheHook() {
    DayFixture f;
    const qint64 id = f.Add(f.At(0, 9), f.At(0, 10), "x");
    f.Scheduler->SetBeforeDeleting([](const TSchedulerEvent&) { return false; });
    auto* editor = static_cast<TSchedulerEventEditor*>(f.Scheduler->EditEvent(id));
    // The editor's delete request goes through the same hook, and a refusal keeps both the event
    // and the open editor.
    emit editor->DeleteRequested();
    QVERIFY(f.Storage.FindEvent(id).has_value());
    QVERIFY(editor->isVisible());
  }
};

QTEST_MAIN(SchedulerEditingTest)
#include "SchedulerEditingTest.moc"
