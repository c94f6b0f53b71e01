// The main window's life: first start, settings read at creation and show
// time, settings written at close, the off-screen rule, the timer, the
// control-box buttons and F1 help.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>

#include "UiTestEnvironment.h"
#include "app/TDBScheduleMainForm.h"
#include "app/TFormDiary.h"
#include "app/TFormToDoList.h"
#include "app/THelpSystem.h"
#include "app/TLookAndFeelController.h"
#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDateNavigator.h"
#include "scheduler/TSchedulerStorage.h"

// Exercises the main window end to end. Each test function begins with a TTestConfigHome, so
// settings are read from and written to that object's settings file. Tests that check what was
// stored close the window inside an inner block and then read the file back with a fresh
// TSettingsStore or a second TProgram.
class MainWindowTest : public QObject {
  Q_OBJECT

  // The program's windows as the entry sequence creates them.
  struct TProgram {
    TDBScheduleMainForm main;
    TFormToDoList toDo;
    TFormDiary diary;
    TProgram() {
      const TSettingsStore store;
      toDo.FormCreate(store);
      diary.FormCreate(store);
      main.SetSecondaryWindows(toDo, diary);
    }
    // Waiting for exposure matters because some settings are only applied when the window is
    // shown. The splitter height, for example, is polled with QTRY_COMPARE after Show.
    void Show() {
      main.show();
      QVERIFY(QTest::qWaitForWindowExposed(&main));
    }
  };

 private slots:
  void firstStartUsesTheDefaults() {
    TTestConfigHome home;
    TProgram program;
    program.Show();
    TDBScheduleMainForm& form = program.main;
    TScheduler& s = form.Scheduler();
    // The expected values below are the built-in defaults used when no settings file exists.
    const QDate today = QDate::currentDate();
    QCOMPARE(form.pos(), QPoint(0, 0));
    QCOMPARE(form.size(), QSize(1024, 748));
    QCOMPARE(s.ViewMode(), TSchedulerViewMode::Day);
    // The day view selects three days centred on today: yesterday, today and tomorrow.
    QCOMPARE(s.SelectedDays(), (QList<QDate>{today.addDays(-1), today, today.addDays(1)}));
    // QDate::dayOfWeek returns 1 for Monday through 7 for Sunday. Taking it modulo 7 maps Sunday
    // to index 0, so the first character stands for Sunday and the string is read in that order.
    // For example, a Wednesday gives 3 and picks the fourth character.
    const QString weekday = QStringLiteral("日月火水木金土").at(today.addDays(-1).dayOfWeek() % 7);
    // The diary button names the first selected day, yesterday, not today.
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("BitBtnOpenDiary"))->text(),
             today.addDays(-1).toString(QStringLiteral("yyyy年M月d日(")) + weekday +
                 QStringLiteral(")の日記"));
    QCOMPARE(s.DayOptions().TimeScale, 30);
    QCOMPARE(s.DateNavigator()->RowCount(), 2);
    QCOMPARE(s.DateNavigator()->ColumnCount(), 1);
    QCOMPARE(form.LookAndFeel().Kind(), TLookAndFeelKind::lfOffice11);
    QVERIFY(!form.LookAndFeel().NativeStyle());
    QCOMPARE(s.ViewOptions().WorkDays, 0u);
    QCOMPARE(s.ViewOptions().WorkStart, QTime(8, 0));
    QCOMPARE(s.ViewOptions().WorkFinish, QTime(17, 0));
    QCOMPARE(form.SchedulerFont().Name, QStringLiteral("Meiryo UI"));
    QCOMPARE(form.windowTitle(),
             QStringLiteral("トリヴェル手帳：") + QDir::toNativeSeparators(form.DataFolder()));
    QCOMPARE(form.DataFolder(), QDir::homePath() + QStringLiteral("/Documents/Torivelle/Table"));
    QCOMPARE(form.minimumSize(), QSize(800, 640));
    // Settings are written only when the window closes, so showing it must not create the file.
    QVERIFY(!QFile::exists(home.SettingsFile()));  // nothing written before closing
  }

  void commandLineFolderNamesTheDataFolder() {
    TTestConfigHome home;
    // A folder passed to the constructor replaces the default data folder and appears at the end
    // of the title.
    TDBScheduleMainForm form(QStringLiteral("/tmp/elsewhere"));
    QCOMPARE(form.DataFolder(), QStringLiteral("/tmp/elsewhere"));
    QVERIFY(form.windowTitle().endsWith(QStringLiteral("/tmp/elsewhere")));
  }

  void storedSettingsAreApplied() {
    TTestConfigHome home;
    // The file is raw INI text, written before any form is created so that FormCreate and the main
    // form's constructor read it.
    WriteSettings(
        "[WorkDays]\nMon=1\nWed=1\nSun=1\n"
        "[WorkingTime]\nWorkStart=09:30\nWorkFinish=18:15\n"
        "[Font]\nName=Noto Sans CJK JP\nSize=14\nStyle=3\nColor=clRed\n"
        "[DateNavigator]\nRowCount=1\nColCount=2\n"
        "[LookAndFeel]\nKind=lfUltraFlat\n"
        "[Position]\nTop=40\nLeft=30\nHeight=700\nWidth=900\n"
        "[Scheduler]\nKiViewMethod=ViewTimeGrid\n"
        "[ToDoList]\nHeight=150\nDoneWidth=50\nContentWidth=130\n"
        "[ToDoList2]\nDoneWidth=60\nContentWidth=300\n");
    TProgram program;
    program.Show();
    TScheduler& s = program.main.Scheduler();
    // Days map to bits with Sunday as bit 0. Mon=1, Wed=1 and Sun=1 give 2 | 8 | 1 = 11.
    QCOMPARE(s.ViewOptions().WorkDays, (1u << 1) | (1u << 3) | 1u);
    QCOMPARE(s.ViewOptions().WorkStart, QTime(9, 30));
    QCOMPARE(s.ViewOptions().WorkFinish, QTime(18, 15));
    QCOMPARE(s.font().pointSize(), 14);
    // Style=3 is expected to set both bold and italic.
    QVERIFY(s.font().bold() && s.font().italic());
    QCOMPARE(program.main.SchedulerFont().Color, QColor(Qt::red));
    QCOMPARE(s.DateNavigator()->RowCount(), 1);
    QCOMPARE(s.DateNavigator()->ColumnCount(), 2);
    QCOMPARE(program.main.LookAndFeel().Kind(), TLookAndFeelKind::lfUltraFlat);
    QCOMPARE(program.main.pos(), QPoint(30, 40));
    QCOMPARE(program.main.size(), QSize(900, 700));
    QCOMPARE(s.ViewMode(), TSchedulerViewMode::TimeGrid);
    // QTRY_COMPARE polls because the splitter sizes settle only after layout has run.
    QTRY_COMPARE(program.main.findChild<QSplitter*>(QStringLiteral("Splitter1"))->sizes().value(0),
                 150);
    QCOMPARE(program.toDo.Grid().columnWidth(1), 300);
  }

  // Each row gives the Options lines to store and expects at most one checked time-scale item.
  // When several keys are 1, the one later in the list wins.
  void readOptionsRadioGroups_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("checked");  // the one checked time-scale item, or empty
    QTest::addColumn<int>("scale");
    QTest::newRow("10 and 30: the later wins")
        << QByteArray("NTimeScale10=1\nNTimeScale30=1\n") << "NTimeScale30" << 30;
    QTest::newRow("5 and 60: the later wins")
        << QByteArray("NTimeScale5=1\nNTimeScale30=0\nNTimeScale60=1\n") << "NTimeScale60" << 60;
    // With every key at 0, no item is checked and the scale keeps the value 30.
    QTest::newRow("all zero: none, design scale")
        << QByteArray(
               "NTimeScale5=0\nNTimeScale10=0\nNTimeScale15=0\nNTimeScale30=0\nNTimeScale60=0\n")
        << "" << 30;
    QTest::newRow("only 15") << QByteArray("NTimeScale15=1\nNTimeScale30=0\n") << "NTimeScale15"
                             << 15;
  }
  void readOptionsRadioGroups() {
    QFETCH(QByteArray, options);
    QFETCH(QString, checked);
    QFETCH(int, scale);
    TTestConfigHome home;
    WriteSettings("[Options]\n" + options);
    TProgram program;
    program.Show();
    QCOMPARE(program.main.Scheduler().DayOptions().TimeScale, scale);
    // Each of the five items is compared, so a row passes only if exactly the named item is
    // checked, or none is when the name is empty.
    for (const char* name :
         {"NTimeScale5", "NTimeScale10", "NTimeScale15", "NTimeScale30", "NTimeScale60"})
      QCOMPARE(Item(program.main, name).isChecked(), checked == QLatin1String(name));
  }

  void readOptionsTogglesAndStartOfWeek() {
    TTestConfigHome home;
    // Both StartSunday and StartMonday are 1 here. The assertions below show that Sunday wins and
    // the Monday item stays unchecked.
    WriteSettings(
        "[Options]\nMonthViewHideWeekEnd=1\nShowEvents=0\nWorktimeonly=1\n"
        "AllDayAreaHeightDefault=0\nAllDayAreaHeight5=1\nAllDayScrollNever=1\n"
        "StartSunday=1\nStartMonday=1\nAlldayeventsonly1=1\n");
    TProgram program;
    program.Show();
    TScheduler& s = program.main.Scheduler();
    QVERIFY(s.MonthOptions().HideWeekend);
    QVERIFY(Item(program.main, "miMonthViewHideWeekEnd").isChecked());
    // ShowEvents=0 is expected to turn AllDayEventsInContent on while leaving miShowEvents
    // unchecked.
    QVERIFY(s.DayOptions().AllDayEventsInContent);
    QVERIFY(!Item(program.main, "miShowEvents").isChecked());
    QVERIFY(s.DayOptions().WorkTimeOnly);
    QCOMPARE(TScheduler::MaxAllDayLines(), 5);
    QCOMPARE(s.DayOptions().AllDayScrollBar, TSchedulerScrollBarMode::Never);
    QVERIFY(!Item(program.main, "miAllDayScrollDefault").isChecked());
    QCOMPARE(s.ViewOptions().StartOfWeek, Qt::Sunday);
    QVERIFY(!Item(program.main, "miStartMonday").isChecked());
    QVERIFY(s.YearOptions().AllDayEventsOnly);
    // MaxAllDayLines is class-wide rather than per scheduler. Setting it to zero after the check
    // keeps the 5 read here from lingering into later test functions in the same process.
    TScheduler::SetMaxAllDayLines(0);
  }

  void settingsSurviveARestart() {
    TTestConfigHome home;
    {
      TProgram program;
      program.Show();
      Item(program.main, "NTimeScale15").trigger();
      Item(program.main, "miSingleColumn").trigger();
      Item(program.main, "lfFlat1").trigger();
      Item(program.main, "miMonth").trigger();
      program.main.move(12, 34);
      program.main.resize(880, 660);
      QVERIFY(program.main.close());
    }
    TSettingsStore store;
    // Triggering miMonth is stored under the name ViewWeeks, which a second program reads back as
    // the Month view mode.
    QCOMPARE(store.ReadText(TSetting::SchedulerKiViewMethod), QStringLiteral("ViewWeeks"));
    QCOMPARE(store.ReadText(TSetting::LookAndFeelKind), QStringLiteral("lfFlat"));
    // The stored font name is the default name itself, not a substitute.
    QCOMPARE(store.ReadText(TSetting::FontName), QStringLiteral("Meiryo UI"));  // not the fallback
    QVERIFY(store.ReadBool(TSetting::OptionsNTimeScale15));
    QVERIFY(!store.ReadBool(TSetting::OptionsNTimeScale30));
    // This option has no menu item that sets it, yet it is still written on close.
    QVERIFY(store.ReadBool(TSetting::OptionsWeekCompressWeekends));  // hidden, written only
    TProgram again;
    again.Show();
    QCOMPARE(again.main.Scheduler().DayOptions().TimeScale, 15);
    QCOMPARE(again.main.Scheduler().WeekOptions().Layout, TSchedulerWeekLayout::OneColumn);
    QCOMPARE(again.main.LookAndFeel().Kind(), TLookAndFeelKind::lfFlat);
    QCOMPARE(again.main.pos(), QPoint(12, 34));
    QCOMPARE(again.main.size(), QSize(880, 660));
    QCOMPARE(again.main.Scheduler().ViewMode(), TSchedulerViewMode::Month);
  }

  // The native style is a toggle layered on a kind. Only the kind, lfStandard, reaches the
  // settings file, so a restart shows lfStandard with the native style off.
  void nativeStyleIsNotStored() {
    TTestConfigHome home;
    {
      TProgram program;
      program.Show();
      Item(program.main, "lfStandard1").trigger();
      Item(program.main, "lfNative1").trigger();
      QVERIFY(program.main.close());
    }
    TProgram again;
    // The kind and its checked menu item are already restored at construction, without calling
    // Show.
    QCOMPARE(again.main.LookAndFeel().Kind(), TLookAndFeelKind::lfStandard);
    QVERIFY(!again.main.LookAndFeel().NativeStyle());
    QVERIFY(Item(again.main, "lfStandard1").isChecked());
  }

  // While the date navigator is hidden, closing keeps the stored row count (3) and To-Do height
  // (140). The runtime change to one row is dropped, while the Position section is still written.
  void hiddenNavigatorKeepsTheStoredSizes() {
    TTestConfigHome home;
    WriteSettings("[DateNavigator]\nRowCount=3\n[ToDoList]\nHeight=140\n");
    {
      TProgram program;
      program.Show();
      program.main.Scheduler().DateNavigator()->SetRowCount(1);
      Item(program.main, "miViewDateNavigator").trigger();
      QVERIFY(program.main.close());
    }
    const TSettingsStore store;
    QCOMPARE(store.ReadInteger(TSetting::DateNavigatorRowCount), 3);
    QCOMPARE(store.ReadInteger(TSetting::ToDoListHeight), 140);
    QVERIFY(store.Value(u"Position", u"Top").has_value());  // the rest was written
  }

  void workWeekIsStoredAsDay() {
    TTestConfigHome home;
    {
      TProgram program;
      program.Show();
      Item(program.main, "miWorkweek").trigger();
      QVERIFY(program.main.close());
    }
    // The work-week view has no stored value of its own and is written as ViewDay.
    QCOMPARE(TSettingsStore().ReadText(TSetting::SchedulerKiViewMethod), QStringLiteral("ViewDay"));
  }

  // The frame is the window's outer rectangle and the work area is 1920×1040 at the origin. A
  // frame is kept while its left edge lies left of the work area's right edge and its top lies
  // above the bottom edge. Otherwise it moves to (0, 0). Frames that are only partly off-screen
  // stay where they are.
  void offScreenRule_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("inside") << QRect(100, 100, 800, 600) << QPoint(100, 100);
    QTest::newRow("partly off left and top: kept")
        << QRect(-300, -50, 800, 600) << QPoint(-300, -50);
    QTest::newRow("partly off right: kept") << QRect(1500, 100, 800, 600) << QPoint(1500, 100);
    // Left edge 1919 is less than 0 + 1920, so the frame is kept. The next row uses 1920, which is
    // not less than 1920, so it goes back to the origin.
    QTest::newRow("left edge on the last column: kept")
        << QRect(1919, 0, 800, 600) << QPoint(1919, 0);
    QTest::newRow("beyond the right edge") << QRect(1920, 100, 800, 600) << QPoint(0, 0);
    // Top edge 1040 equals the work area's bottom limit, so the frame counts as off-screen.
    QTest::newRow("below the bottom edge") << QRect(100, 1040, 800, 600) << QPoint(0, 0);
  }
  void offScreenRule() {
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    const QRect workArea(0, 0, 1920, 1040);
    QCOMPARE(TDBScheduleMainForm::OnScreenPosition(frame, workArea), expected);
  }

  void storedPositionOffScreenComesBackToTheOrigin() {
    TTestConfigHome home;
    // Left=100000 lies far beyond any work area, so showing the window applies the off-screen rule
    // and places it at (0, 0).
    WriteSettings("[Position]\nLeft=100000\nTop=50\n");
    TProgram program;
    program.Show();
    QCOMPARE(program.main.pos(), QPoint(0, 0));
  }

  void timerCountsTheStorageEvents() {
    TTestConfigHome home;
    TProgram program;
    // The status text comes from the 100 ms timer, so QTRY_COMPARE waits for it. The window need
    // not be shown for the timer to run.
    QTRY_COMPARE(program.main.StatusSimpleText(), QStringLiteral("データ件数： 0 イベント"));
    QCOMPARE(program.main.Timer1().interval(), 100);
    program.main.Scheduler().SelectTime(QDateTime(QDate::currentDate(), QTime(10, 0)),
                                        QDateTime(QDate::currentDate(), QTime(11, 0)));
    // A non-zero result is taken as the event having been created, and the next timer tick counts
    // it.
    QVERIFY(program.main.Scheduler().CreateEventInSelection(QStringLiteral("会議")) != 0);
    QTRY_COMPARE(program.main.StatusSimpleText(), QStringLiteral("データ件数： 1 イベント"));
  }

  void cancelNewEventsRemovesOnlyThoseMadeSinceStart() {
    TTestConfigHome home;
    TProgram program;
    TScheduler& s = program.main.Scheduler();
    const QDate today = QDate::currentDate();
    // Each message box is recorded in Shown and answered with Yes. That answer is what lets the
    // confirmation on the second trigger go on and remove the events.
    TMessageRecorder messages(TMessageResult::Yes);
    // With no events created since start, the first trigger only shows an information message.
    Item(program.main, "N9Cancel").trigger();
    QCOMPARE(messages.Shown.size(), 1);
    QCOMPARE(messages.Shown[0].Text, QStringLiteral("新規に作成したイベントはありません。"));
    for (int hour : {9, 13}) {
      s.SelectTime(QDateTime(today, QTime(hour, 0)), QDateTime(today, QTime(hour + 1, 0)));
      QVERIFY(s.CreateEventInSelection(QStringLiteral("予定")) != 0);
    }
    Item(program.main, "N9Cancel").trigger();
    QCOMPARE(messages.Shown.size(), 2);
    QCOMPARE(messages.Shown[1].Kind, TMessageKind::Confirmation);
    // Both events created in this session are gone, leaving storage empty.
    QCOMPARE(s.Storage()->EventCount(), 0);
  }

  void controlBoxButtonsToggleTheirWindows() {
    TTestConfigHome home;
    TProgram program;
    program.Show();
    auto* toDoButton = program.main.findChild<QPushButton*>(QStringLiteral("BitBtnToDoList"));
    QCOMPARE(toDoButton->text(), QStringLiteral("To-Doリスト"));
    QCOMPARE(toDoButton->toolTip(), QStringLiteral("クリックでTo-Doリストが開く"));
    toDoButton->click();
    QVERIFY(program.toDo.isVisible());
    // The tooltip is checked only after an Enter event reaches the button. The new text after a
    // click is observed once the pointer enters again.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(toDoButton, &enter);
    QCOMPARE(toDoButton->toolTip(), QStringLiteral("クリックでTo Doリストが閉じる"));
    toDoButton->click();
    QVERIFY(!program.toDo.isVisible());
    QCoreApplication::sendEvent(toDoButton, &enter);
    QCOMPARE(toDoButton->toolTip(), QStringLiteral("クリックでTo Doリストが開く"));

    auto* diaryButton = program.main.findChild<QPushButton*>(QStringLiteral("BitBtnOpenDiary"));
    diaryButton->click();
    QVERIFY(program.diary.isVisible());
    QCoreApplication::sendEvent(diaryButton, &enter);
    QCOMPARE(diaryButton->toolTip(), QStringLiteral("クリックで日記帳が閉じる"));
  }

  void closeButtonClosesTheMainWindow() {
    TTestConfigHome home;
    TProgram program;
    program.Show();
    // The spy is attached before the click so it counts the single Closed emission.
    QSignalSpy closed(&program.main, &TDBScheduleMainForm::Closed);
    auto* close = program.main.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QCOMPARE(close->text(), QStringLiteral("閉じる(&X)"));
    close->click();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!program.main.isVisible());
    // Closing through the button takes the same path as any close, so the settings file now
    // exists.
    QVERIFY(QFile::exists(home.SettingsFile()));
  }

  void f1OpensTheTopicOfTheFocusedControl() {
    TTestConfigHome home;
    TProgram program;
    program.Show();
    QList<QUrl> opened;
    // The opener replaces the real page launch and collects each URL F1 requests. The lambda
    // captures the local list by reference.
    THelpSystem::Instance().SetOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    THelpSystem::Instance().Install();
    auto* memo = program.main.findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"));
    // The main window must be the active window before setFocus can give the memo keyboard focus.
    QApplication::setActiveWindow(&program.main);
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_F1);
    QTest::keyClick(program.main.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::Key_F1);
    // Removing the filter and clearing the opener stops the shared help object from calling a
    // lambda that refers to this function's local list after it returns.
    qApp->removeEventFilter(&THelpSystem::Instance());
    THelpSystem::Instance().SetOpener(nullptr);
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0].toLocalFile().endsWith(QStringLiteral("/help/view-and-diary.html")));
    // The control box lives inside the scheduler, so its buttons share the scheduler's topic.
    QVERIFY(opened[1].toLocalFile().endsWith(QStringLiteral("/help/scheduler.html")));
  }

  // Each listed context must map to its own page in the source tree's help folder rather than to
  // index.html, and that page must exist. A failure reports the context number or the missing file
  // name.
  void everyHelpContextHasAPage() {
    const QString folder = QStringLiteral(KURA_SOURCE_DIR "/help/");
    QVERIFY(QFile::exists(folder + QStringLiteral("index.html")));
    for (int context :
         {5, 8, 10, 11, 12, 13, 14, 31, 40, 41, 42, 43, 44, 45, 46, 48, 49, 50, 51, 52, 58}) {
      const QString file = THelpSystem::TopicFile(context);
      QVERIFY2(file != QStringLiteral("index.html"), qPrintable(QString::number(context)));
      QVERIFY2(QFile::exists(folder + file), qPrintable(file));
    }
  }

 private:
  // Menu items are looked up by object name. A missing name aborts the whole run with qFatal
  // instead of returning null, so callers can use the reference directly.
  static QAction& Item(const QWidget& form, const char* name) {
    auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
    if (action == nullptr) qFatal("no menu item %s", name);
    return *action;
  }

  // Writes to the default settings path, creating the parent folders first, so that stored
  // settings are in place before any TProgram reads them.
  static void WriteSettings(const QByteArray& text) {
    const QString path = TSettingsStore::DefaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
};

// QTEST_MAIN builds the application object and runs each private slot in turn, feeding each *_data
// slot's rows to the function of the same name.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
