// Renders every view with a busy week into PNG files for a person to review
// (not compared by pixels): build folder, tests/scheduler/screenshots.
#include <QDir>
#include <QImage>
#include <QTest>

#include "SchedulerFixture.h"

class SchedulerScreenshotTest : public QObject {
  Q_OBJECT

 private:
  // Lays out a busy week around the fixture's anchor day. The anchor gets three overlapping timed
  // events: 9:00–10:30, 10:00–11:00 and 10:15–12:00. One all-day trip runs from two days before to
  // two days after, and single all-day events sit on their own days. One long holiday falls two
  // weeks later, and two dates are marked as holidays. Labels are read by index up to 10, so the
  // label list must hold at least eleven items.
  static void Populate(SchedulerFixture& f) {
    const auto& labels = TSchedulerLabels::Instance().Items();
    f.Add(f.At(0, 9), f.At(0, 10, 30), QStringLiteral("定例会議"), false, labels[2].Color);
    f.Add(f.At(0, 10), f.At(0, 11), QStringLiteral("打合せ"), false, labels[1].Color);
    f.Add(f.At(0, 10, 15), f.At(0, 12), QStringLiteral("資料作成"), false, labels[7].Color);
    f.Add(f.At(0, 13), f.At(0, 14), QStringLiteral("昼休み後の電話"), false, labels[10].Color);
    f.Add(f.At(1, 8), f.At(1, 9), QStringLiteral("朝の散歩"), false, labels[3].Color);
    f.Add(f.At(-1, 15), f.At(-1, 17), QStringLiteral("歯医者"), false, labels[6].Color);
    f.Add(f.At(-2, 0), f.At(2, 0), QStringLiteral("出張（大阪）"), true, labels[5].Color);
    f.Add(f.At(0, 0), f.At(1, 0), QStringLiteral("誕生日"), true, labels[8].Color);
    f.Add(f.At(3, 0), f.At(4, 0), QStringLiteral("記念日"), true, labels[9].Color);
    f.Add(f.At(2, 18), f.At(2, 21), QStringLiteral("忘年会"), false, labels[4].Color);
    f.Add(f.At(14, 0), f.At(19, 0), QStringLiteral("年末年始休暇"), true, labels[4].Color);
    f.Holidays.Add(QDate(2026, 12, 23), QStringLiteral("休日"));
    f.Holidays.Add(QDate(2027, 1, 1), QStringLiteral("元日"));
  }

  // Creates the output folder on every call; mkpath also succeeds when the folder already exists.
  // The image takes the widget's current size and is filled white first, because a fresh QImage
  // holds undefined pixels wherever render leaves them unpainted. QVERIFY2 returns only from this
  // helper, so a failed save is recorded but the calling test keeps going and takes the next
  // screenshot.
  static void Save(SchedulerFixture& f, const QString& name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QImage image(f.Scheduler->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    f.Scheduler->render(&image);
    // SCREENSHOT_DIR must expand to a string literal, since it is joined to "/%1.png" at compile
    // time.
    const QString path = QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name);
    QVERIFY2(image.save(path), qPrintable(path));
  }

 private slots:
  // Each step changes the one scheduler and the next screenshot inherits that state, so the order
  // matters. Work time is set first so every view shades 9:00–18:00. The month options set before
  // "month-compressed" are still in force for the later shots.
  void saveEachView() {
    SchedulerFixture f;
    Populate(f);
    TSchedulerViewOptions vo = f.Scheduler->ViewOptions();
    vo.WorkStart = QTime(9, 0);
    vo.WorkFinish = QTime(18, 0);
    f.Scheduler->SetViewOptions(vo);
    // Three days chosen with the Days kind give a day view with three columns. The time selection
    // that follows, 14:00–15:30, falls on the third column.
    f.Scheduler->SelectDays({f.Anchor().addDays(-1), f.Anchor(), f.Anchor().addDays(1)},
                            TSchedulerSelectKind::Days);
    f.Scheduler->SelectTime(f.At(1, 14), f.At(1, 15, 30));
    Save(f, QStringLiteral("day"));
    f.Scheduler->SelectWorkDays(f.Anchor());
    Save(f, QStringLiteral("workweek"));
    f.Scheduler->SetViewMode(TSchedulerViewMode::Week);
    Save(f, QStringLiteral("week"));
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Month);
    Save(f, QStringLiteral("month"));
    // Designated initializers like these need C++20.
    f.Scheduler->SetMonthOptions({.CompressWeekend = true, .HideWeekend = false});
    Save(f, QStringLiteral("month-compressed"));
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::TimeGrid);
    Save(f, QStringLiteral("timegrid"));
    f.Scheduler->GoToDate(f.Anchor(), TSchedulerViewMode::Year);
    Save(f, QStringLiteral("year"));
  }
};

QTEST_MAIN(SchedulerScreenshotTest)
#include "SchedulerScreenshotTest.moc"
