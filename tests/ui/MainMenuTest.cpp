// The main window's menu tree and its View, look-and-feel and Options
// handlers, driven through the menu items as a user would.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "UiTestEnvironment.h"
#include "app/TDBScheduleMainForm.h"
#include "app/TFormGotoDate.h"
#include "app/THelpSystem.h"
#include "app/TLookAndFeelController.h"
#include "app/TMenuBuilder.h"
#include "app/TSchedulerOptionsMenu.h"
#include "scheduler/TScheduler.h"

namespace {

// One row per visible menu item, in the order Collect yields them. visibleMenuTreeIsAsSpecified
// checks row i against the i-th collected action, so rows must stay in display order.
struct TExpectedItem {
  const char* Path;  // captions from the menu bar down, joined by " > "
  const char* Name;
  // Compared with TMenuBuilder::Tag of the action.
  int Tag;
  // Parsed by QKeySequence; an empty string expects no shortcut.
  const char* Shortcut;
  int Check;  // -1 not checkable, 0 unchecked, 1 checked
  // Compared with THelpSystem::ContextOf of the action.
  int Help;
};

// The visible tree as the user meets it, independent of the table that builds it.
const TExpectedItem KExpected[] = {
    {"ファイル(&F)", "miFile", 0, "", -1, 0},
    {"ファイル(&F) > エクスポート", "Exportto1", 0, "", -1, 0},
    {"ファイル(&F) > エクスポート > エクセル", "Excel1", 1, "", -1, 0},
    {"ファイル(&F) > エクスポート > テキスト", "ext1", 2, "", -1, 0},
    {"ファイル(&F) > エクスポート > Html", "Html1", 3, "", -1, 0},
    {"ファイル(&F) > エクスポート > Xml", "Xml1", 4, "", -1, 0},
    {"ファイル(&F) > 新規イベントを取り消す", "N9Cancel", 0, "", -1, 0},
    {"ファイル(&F) > 印刷(&P)", "N5", 0, "", -1, 58},
    {"ファイル(&F) > 終了(&X)", "miExit", 0, "Alt+X", -1, 0},
    {"表示方法(&V)", "miView", 0, "", -1, 40},
    {"表示方法(&V) > 1日", "miDay", 0, "", -1, 41},
    {"表示方法(&V) > 1週間の労働日", "miWorkweek", 1, "", -1, 42},
    {"表示方法(&V) > １週間", "miWeek", 2, "", -1, 43},
    {"表示方法(&V) > 月単位", "miMonth", 3, "", -1, 44},
    {"表示方法(&V) > タイムグリッド", "miTimeGrid", 4, "", -1, 45},
    {"表示方法(&V) > 年間", "miYear", 5, "", -1, 46},
    {"表示方法(&V) > 日付に移動...", "miGotoDate", 0, "Ctrl+G", -1, 0},
    {"表示方法(&V) > 日付ナビゲーター", "miViewDateNavigator", 0, "", 1, 0},
    {"表示方法(&V) > コントロールボックス", "miControlBox", 1, "", 1, 0},
    {"表示方法(&V) > スケジュールの表示位置", "miViewposition", 0, "", -1, 0},
    {"表示方法(&V) > スケジュールの表示位置 > 左側", "miAtLeft", 0, "", 1, 0},
    {"表示方法(&V) > スケジュールの表示位置 > 右側", "miAtRight", 1, "", 0, 0},
    {"オプション(&O)", "Options1", 0, "", -1, 0},
    {"オプション(&O) > 日(&D)", "miDay1", 0, "", -1, 48},
    {"オプション(&O) > 日(&D) > 終日エリア", "Alldayarea1", 0, "", -1, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > 高さ", "Height1", 0, "", -1, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > 高さ > デフォルト", "miAllDayAreaHeightDefault", 0, "",
     1, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > 高さ > 3 イベント", "mimiAllDayAreaHeight3", 3, "", 0,
     0},
    {"オプション(&O) > 日(&D) > 終日エリア > 高さ > 5 イベント", "miAllDayAreaHeight5", 5, "", 0,
     0},
    {"オプション(&O) > 日(&D) > 終日エリア > スクロールバー", "Scrollbar1", 0, "", -1, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > スクロールバー > デフォルト", "miAllDayScrollDefault",
     0, "", 1, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > スクロールバー > 表示しない", "miAllDayScrollNever", 1,
     "", 0, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > スクロールバー > いつも表示", "miAllDayScrollAlways",
     2, "", 0, 0},
    {"オプション(&O) > 日(&D) > 終日エリア > イベントを終日エリアに表示する", "miShowEvents", 0, "",
     1, 0},
    {"オプション(&O) > 日(&D) > 常にイベント時間を表示する", "Alwaysshoweventtime1", 1, "", 1, 0},
    {"オプション(&O) > 日(&D) > 働く時間だけ", "miWorktimeonly", 2, "", 0, 0},
    {"オプション(&O) > 日(&D) > タイムルーラーに分を表示する", "Displayminutesontimeruler1", 3, "",
     1, 0},
    {"オプション(&O) > 日(&D) > タイムスケール", "DayTimeScale", 0, "", -1, 0},
    {"オプション(&O) > 日(&D) > タイムスケール > 5分", "NTimeScale5", 5, "", 0, 0},
    {"オプション(&O) > 日(&D) > タイムスケール > 10分", "NTimeScale10", 10, "", 0, 0},
    {"オプション(&O) > 日(&D) > タイムスケール > 15分", "NTimeScale15", 15, "", 0, 0},
    {"オプション(&O) > 日(&D) > タイムスケール > 30分", "NTimeScale30", 30, "", 1, 0},
    {"オプション(&O) > 日(&D) > タイムスケール > 60分", "NTimeScale60", 60, "", 0, 0},
    {"オプション(&O) > 日(&D) > 日付のヘッダーを表示する", "miDayHeaderArea", 0, "", 1, 0},
    {"オプション(&O) > 週(&W)", "miWeek1", 0, "", -1, 49},
    {"オプション(&O) > 週(&W) > 単一列", "miSingleColumn", 1, "", 0, 0},
    {"オプション(&O) > 月(&M)", "miMonth1", 0, "", -1, 50},
    {"オプション(&O) > 月(&M) > 週末を小さく表示する", "miCompressweekends", 0, "", 0, 0},
    {"オプション(&O) > 月(&M) > 休日を隠す", "miMonthViewHideWeekEnd", 0, "", 0, 0},
    {"オプション(&O) > 月(&M) > 週の始まり", "miStartOfWeek", 0, "", -1, 0},
    {"オプション(&O) > 月(&M) > 週の始まり > 日曜日", "miStartSunday", 0, "", 0, 0},
    {"オプション(&O) > 月(&M) > 週の始まり > 月曜日", "miStartMonday", 0, "", 1, 0},
    {"オプション(&O) > タイムグリッド(&T)", "miTimeGrid1", 0, "", -1, 51},
    {"オプション(&O) > タイムグリッド(&T) > 働く時間だけ", "miTimeWorktimeonly", 0, "", 0, 0},
    {"オプション(&O) > 年(&Y)", "miYear1", 0, "", -1, 52},
    {"オプション(&O) > 年(&Y) > 終日のイベントのみ", "Alldayeventsonly1", 0, "", 0, 0},
    {"オプション(&O) > オプションをデフォルトに戻す", "N9", 0, "", -1, 0},
    {"オプション(&O) > 労働日を設定する", "r1", 0, "", -1, 10},
    {"オプション(&O) > 働く時間を設定する", "N6", 0, "", -1, 11},
    {"オプション(&O) > ラベルを設定する", "N7", 0, "", -1, 12},
    {"オプション(&O) > 祝日を設定する", "N8", 0, "", -1, 31},
    {"オプション(&O) > フォントの設定", "SetteiFont", 0, "", -1, 14},
    {"ルック＆フィール(&L)", "miLookAndFeel", 0, "", -1, 0},
    {"ルック＆フィール(&L) > フラット(&F)", "lfFlat1", 0, "", 0, 0},
    {"ルック＆フィール(&L) > スタンダード(&S)", "lfStandard1", 1, "", 0, 0},
    {"ルック＆フィール(&L) > ウルトラフラット(&U)", "lfUltraFlat1", 2, "", 0, 0},
    {"ルック＆フィール(&L) > オフィス11(&O)", "lfOffice111", 3, "", 1, 0},
    {"ルック＆フィール(&L) > ネイティブ(&N)", "lfNative1", 4, "", 0, 0},
    {"トリヴェル手帳について(&A)", "AboutThis", 0, "", -1, 0},
    {"トリヴェル手帳について(&A) > ヘルプ(&H)", "h1", 0, "", -1, 0},
    {"トリヴェル手帳について(&A) > トリヴェル手帳について(&A)", "N10", 0, "", -1, 0},
    {"トリヴェル手帳について(&A) > バージョン...(&V)", "N11", 0, "", -1, 0},
};

// Visible, non-separator items in display order, depth first.
void Collect(const QList<QAction*>& actions, const QString& prefix,
             QList<QPair<QString, QAction*>>& out) {
  // Recurses only after the visibility check, so a hidden submenu's children are left out too.
  // Captions are taken with their & markers, which is why the expected paths keep them.
  for (QAction* action : actions) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString path =
        prefix.isEmpty() ? action->text() : prefix + QStringLiteral(" > ") + action->text();
    out.append({path, action});
    if (action->menu()) Collect(action->menu()->actions(), path, out);
  }
}

}  // namespace

class MainMenuTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before each test function, so every test gets a new config home and a new
  // main form with start-up options. The home is made first and, in cleanup, dropped last.
  void init() {
    FHome = std::make_unique<TTestConfigHome>();
    FForm = std::make_unique<TDBScheduleMainForm>();
  }
  void cleanup() {
    FForm.reset();
    FHome.reset();
  }

  void visibleMenuTreeIsAsSpecified() {
    QList<QPair<QString, QAction*>> items;
    Collect(FForm->menuBar()->actions(), QString(), items);
    // The sizes are compared first because the loop indexes KExpected by the collected count and
    // would otherwise read past its end.
    QCOMPARE(items.size(), qsizetype(std::size(KExpected)));
    for (qsizetype i = 0; i < items.size(); ++i) {
      const TExpectedItem& want = KExpected[i];
      const QAction& got = *items[i].second;
      const QString where = QString::fromUtf8(want.Path);
      QCOMPARE(items[i].first, where);
      // The path is the failure message, so a mismatch names the menu item.
      QVERIFY2(got.objectName() == QLatin1String(want.Name), qPrintable(where));
      QVERIFY2(TMenuBuilder::Tag(got) == want.Tag, qPrintable(where));
      QVERIFY2(got.shortcut() == QKeySequence(QString::fromLatin1(want.Shortcut)),
               qPrintable(where));
      // Folds checkability and checked state into the -1/0/1 coding of TExpectedItem::Check.
      const int check = got.isCheckable() ? int(got.isChecked()) : -1;
      QVERIFY2(check == want.Check, qPrintable(where));
      QVERIFY2(THelpSystem::ContextOf(&got) == want.Help, qPrintable(where));
    }
  }

  // These items are kept in the form but not shown to users.
  void hiddenItemsExistButAreNotShown() {
    for (const char* name :
         {"Outlooksynchronization1", "miAllDayContainer", "miWeekCompressWeekends",
          "miWeekViewHideWeekend", "miSelectOnRightClick", "miEventsOpt", "Resources1"}) {
      // findChild searches the whole object tree, so the item is found even though Collect never
      // reaches it.
      QAction* action = FForm->findChild<QAction*>(QString::fromLatin1(name));
      QVERIFY2(action != nullptr, name);
      QVERIFY2(!action->isVisible(), name);
    }
  }

  void lookAndFeelMenuSitsAfterOptionsBeforeResources() {
    const QList<QAction*> bar = FForm->menuBar()->actions();
    // Counts hidden bar actions too, since Resources1 is hidden yet must sit right after the
    // look-and-feel menu; -1 means not found.
    const auto index = [&bar](const char* name) {
      for (qsizetype i = 0; i < bar.size(); ++i)
        if (bar[i]->objectName() == QLatin1String(name)) return i;
      return qsizetype(-1);
    };
    QVERIFY(index("Options1") < index("miLookAndFeel"));
    QCOMPARE(index("miLookAndFeel") + 1, index("Resources1"));
  }

  void viewItemsSwitchTheView_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("mode");
    // The mode is stored as an int because the column is declared int.
    QTest::newRow("day") << "miDay" << int(TSchedulerViewMode::Day);
    QTest::newRow("week") << "miWeek" << int(TSchedulerViewMode::Week);
    QTest::newRow("month") << "miMonth" << int(TSchedulerViewMode::Month);
    QTest::newRow("time grid") << "miTimeGrid" << int(TSchedulerViewMode::TimeGrid);
    QTest::newRow("year") << "miYear" << int(TSchedulerViewMode::Year);
  }
  void viewItemsSwitchTheView() {
    QFETCH(QString, item);
    QFETCH(int, mode);
    // Taken before the trigger; the view switch must keep this anchor and keep it selected.
    const QDate anchor = QDate::currentDate().addDays(-1);  // first of the three start-up days
    Item(item).trigger();
    QCOMPARE(int(FForm->Scheduler().ViewMode()), mode);
    QCOMPARE(FForm->AnchorDate(), anchor);
    QVERIFY(FForm->Scheduler().Selection().Contains(anchor));
    QVERIFY(!Item(item).isCheckable());  // view items carry no marks
  }

  void dayItemShowsTheAnchorDayAlone() {
    // Start-up selects three days beginning yesterday; Day narrows that to the anchor alone.
    QCOMPARE(FForm->Scheduler().SelectedDays().size(), 3);
    Item("miDay").trigger();
    QCOMPARE(FForm->Scheduler().SelectedDays(), QList<QDate>{QDate::currentDate().addDays(-1)});
  }

  void weekViewKeepsTheAnchorWhileActive() {
    Item("miWeek").trigger();
    const QDate anchor = FForm->AnchorDate();
    // Moving the scheduler's selection must not move the form's anchor, and triggering the active
    // view again must not reset it.
    FForm->Scheduler().GoToDate(anchor.addDays(30));  // navigate while the week view shows
    Item("miWeek").trigger();
    QCOMPARE(FForm->AnchorDate(), anchor);
  }

  void workWeekAlwaysShowsThisWeeksWorkDays() {
    TSchedulerViewOptions options = FForm->Scheduler().ViewOptions();
    options.WorkDays = 0x3E;  // Monday to Friday
    FForm->Scheduler().SetViewOptions(options);
    FForm->Scheduler().GoToDate(QDate::currentDate().addDays(100));
    Item("miWorkweek").trigger();
    const QDate today = QDate::currentDate();
    // dayOfWeek counts Monday as 1, so on a Wednesday (3) this steps back 2 days. The five days
    // from there are Monday to Friday, whatever date the scheduler was moved to.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    QList<QDate> expected;
    for (int i = 0; i < 5; ++i) expected << monday.addDays(i);
    QCOMPARE(FForm->Scheduler().SelectedDays(), expected);
    QCOMPARE(FForm->Scheduler().ViewMode(), TSchedulerViewMode::WorkWeek);
  }

  void goToDateShowsTheChosenDateInTheChosenView() {
    const QDate target(2027, 3, 17);
    QDate offered;
    // Queued before the trigger, the timer fires inside the modal dialog's own event loop. It
    // records the date offered, picks the target and the week view by its item data, and accepts.
    // If no modal dialog is active it does nothing, offered stays invalid, and the check below
    // fails.
    QTimer::singleShot(0, [target, &offered] {
      auto* dialog = qobject_cast<TFormGotoDate*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      offered = dialog->Date();
      dialog->findChild<QDateEdit*>()->setDate(target);
      auto* mode = dialog->findChild<QComboBox*>();
      mode->setCurrentIndex(mode->findData(int(TSchedulerViewMode::Week)));
      dialog->accept();
    });
    Item("miGotoDate").trigger();
    QCOMPARE(offered, QDate::currentDate().addDays(-1));  // the first selected day
    QCOMPARE(FForm->Scheduler().ViewMode(), TSchedulerViewMode::Week);
    QVERIFY(FForm->Scheduler().Selection().Contains(target));
  }

  void navigatorAndControlBoxToggle() {
    // The navigator starts checked and visible, so one trigger unmarks and hides it. Two triggers
    // of the control box bring it back both checked and shown.
    Item("miViewDateNavigator").trigger();
    QVERIFY(!Item("miViewDateNavigator").isChecked());
    QVERIFY(!FForm->Scheduler().IsDateNavigatorVisible());
    Item("miControlBox").trigger();
    QVERIFY(!FForm->Scheduler().IsControlBoxVisible());
    Item("miControlBox").trigger();
    QVERIFY(Item("miControlBox").isChecked());
    QVERIFY(FForm->Scheduler().IsControlBoxVisible());
  }

  void viewPositionIsARadioPair() {
    Item("miAtRight").trigger();
    QVERIFY(Item("miAtRight").isChecked() && !Item("miAtLeft").isChecked());
    QCOMPARE(FForm->Scheduler().ViewOptions().ViewPosition, TSchedulerViewPosition::Right);
    // Unlike the look-and-feel and time scale items, a second click here leaves the mark in place.
    Item("miAtRight").trigger();  // clicking the checked one keeps it
    QVERIFY(Item("miAtRight").isChecked());
    Item("miAtLeft").trigger();
    QVERIFY(Item("miAtLeft").isChecked() && !Item("miAtRight").isChecked());
    QCOMPARE(FForm->Scheduler().ViewOptions().ViewPosition, TSchedulerViewPosition::Left);
  }

  void lookAndFeelClicks() {
    TLookAndFeelController& lf = FForm->LookAndFeel();
    // Office 11 is the start-up kind; its style name is kept to show that switching changes the
    // style.
    QCOMPARE(lf.Kind(), TLookAndFeelKind::lfOffice11);
    const QString office = lf.StyleName();
    Item("lfStandard1").trigger();
    QCOMPARE(lf.Kind(), TLookAndFeelKind::lfStandard);
    // Choosing Standard moves the mark from Office 11 to Standard.
    QVERIFY(Item("lfStandard1").isChecked() && !Item("lfOffice111").isChecked());
    QVERIFY(lf.StyleName() != office);
    // Native is a separate flag: the kind stays Standard while the Standard mark is cleared. A
    // second Native click removes only the mark, and choosing Flat ends the native style.
    Item("lfNative1").trigger();
    QVERIFY(lf.NativeStyle());
    QCOMPARE(lf.Kind(), TLookAndFeelKind::lfStandard);  // kept while native
    QVERIFY(!Item("lfStandard1").isChecked());
    Item("lfNative1").trigger();  // a click on the checked item removes its mark
    QVERIFY(!Item("lfNative1").isChecked());
    QVERIFY(lf.NativeStyle());
    Item("lfFlat1").trigger();
    QVERIFY(!lf.NativeStyle());
    QCOMPARE(lf.Kind(), TLookAndFeelKind::lfFlat);
  }

  void timeScaleItemsAreARadioGroupThatCanBeEmptied() {
    // Choosing 10 unmarks the start-up choice of 30 and sets the scale.
    Item("NTimeScale10").trigger();
    QCOMPARE(FForm->Scheduler().DayOptions().TimeScale, 10);
    QVERIFY(Item("NTimeScale10").isChecked() && !Item("NTimeScale30").isChecked());
    Item("NTimeScale10").trigger();  // checked one: mark gone, scale still set
    QVERIFY(!Item("NTimeScale10").isChecked());
    QCOMPARE(FForm->Scheduler().DayOptions().TimeScale, 10);
  }

  void optionItemsDriveTheViews() {
    // Each trigger flips the item from its start-up mark in KExpected. miShowEvents, the ruler
    // minutes and the day header start checked, so their triggers turn those options off or move
    // all-day events into the content.
    TScheduler& s = FForm->Scheduler();
    Item("miShowEvents").trigger();
    QVERIFY(s.DayOptions().AllDayEventsInContent);
    QVERIFY(!Item("miShowEvents").isChecked());
    Item("miWorktimeonly").trigger();
    QVERIFY(s.DayOptions().WorkTimeOnly && Item("miWorktimeonly").isChecked());
    Item("Displayminutesontimeruler1").trigger();
    QVERIFY(!s.DayOptions().ShowMinutesOnRuler);
    Item("miDayHeaderArea").trigger();
    QVERIFY(!s.DayOptions().DayHeaderArea && !Item("miDayHeaderArea").isChecked());
    Item("miAllDayScrollAlways").trigger();
    QCOMPARE(s.DayOptions().AllDayScrollBar, TSchedulerScrollBarMode::Always);
    QVERIFY(!Item("miAllDayScrollDefault").isChecked());
    Item("mimiAllDayAreaHeight3").trigger();
    // MaxAllDayLines is read through the class rather than this form, so it outlasts the form; the
    // reset below must bring it back to 0.
    QCOMPARE(TScheduler::MaxAllDayLines(), 3);
    Item("miSingleColumn").trigger();
    QCOMPARE(s.WeekOptions().Layout, TSchedulerWeekLayout::OneColumn);
    Item("miCompressweekends").trigger();
    QVERIFY(s.MonthOptions().CompressWeekend);
    Item("miMonthViewHideWeekEnd").trigger();
    QVERIFY(s.MonthOptions().HideWeekend && Item("miMonthViewHideWeekEnd").isChecked());
    Item("miStartSunday").trigger();
    QCOMPARE(s.ViewOptions().StartOfWeek, Qt::Sunday);
    QVERIFY(!Item("miStartMonday").isChecked());
    Item("miTimeWorktimeonly").trigger();
    // The single time grid item sets both work time only and work days only.
    QVERIFY(s.TimeGridOptions().WorkTimeOnly && s.TimeGridOptions().WorkDaysOnly);
    Item("Alldayeventsonly1").trigger();
    QVERIFY(s.YearOptions().AllDayEventsOnly);

    // The recorder answers Yes to the confirmation and keeps each message shown, so the reset runs
    // without a dialog.
    TMessageRecorder answerYes(TMessageResult::Yes);
    Item("N9").trigger();
    QCOMPARE(answerYes.Shown.size(), 1);
    QCOMPARE(answerYes.Shown[0].Text,
             QStringLiteral("オプションをデフォルトに戻してよろしいですか？"));
    // After the reset, each options struct equals its default-constructed value and every mark is
    // back where KExpected puts it at start-up.
    QCOMPARE(s.DayOptions(), TSchedulerDayOptions{});
    QCOMPARE(s.WeekOptions(), TSchedulerWeekOptions{});
    QCOMPARE(s.MonthOptions(), TSchedulerMonthOptions{});
    QCOMPARE(s.TimeGridOptions(), TSchedulerTimeGridOptions{});
    QCOMPARE(s.YearOptions(), TSchedulerYearOptions{});
    QCOMPARE(TScheduler::MaxAllDayLines(), 0);
    QCOMPARE(s.ViewOptions().StartOfWeek, Qt::Monday);
    for (const char* name : {"NTimeScale30", "miAllDayAreaHeightDefault", "miAllDayScrollDefault",
                             "miShowEvents", "miStartMonday", "miDayHeaderArea"})
      QVERIFY2(Item(name).isChecked(), name);
    for (const char* name : {"mimiAllDayAreaHeight3", "miAllDayScrollAlways", "miWorktimeonly",
                             "miMonthViewHideWeekEnd", "miStartSunday", "Alldayeventsonly1"})
      QVERIFY2(!Item(name).isChecked(), name);
  }

  void resetAnsweredNoChangesNothing() {
    Item("NTimeScale60").trigger();
    // Answering No leaves the options and marks as they were before the reset item.
    TMessageRecorder answerNo(TMessageResult::No);
    Item("N9").trigger();
    QCOMPARE(FForm->Scheduler().DayOptions().TimeScale, 60);
    QVERIFY(Item("NTimeScale60").isChecked());
  }

  void versionMessageIsAConfirmationWithOk() {
    TMessageRecorder messages;
    Item("N11").trigger();
    QCOMPARE(messages.Shown.size(), 1);
    // Kind, buttons and text are checked from the recorded message, so no dialog opens.
    QCOMPARE(messages.Shown[0].Kind, TMessageKind::Confirmation);
    QCOMPARE(messages.Shown[0].Buttons, TMessageButtons::Ok);
    QCOMPARE(messages.Shown[0].Text, QStringLiteral("トリヴェル手帳 Ver.1.0.8.20221206"));
  }

  void f1InAnOpenMenuOpensTheItemsTopic_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::newRow("item with its own context") << "miMonth"
                                               << "view-month.html";
    // miGotoDate has help context 0 in KExpected, so F1 uses the context of its menu, miView.
    QTest::newRow("item without: its menu's") << "miGotoDate"
                                              << "view-and-diary.html";
  }
  void f1InAnOpenMenuOpensTheItemsTopic() {
    QFETCH(QString, item);
    QFETCH(QString, page);
    QList<QUrl> opened;
    // The opener records each URL and reports success, so no browser starts. It captures opened by
    // reference and is removed before the test ends.
    THelpSystem::Instance().SetOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    // Install is undone below by removing THelpSystem as an event filter of the application, so
    // later tests run without it.
    THelpSystem::Instance().Install();
    // The form must be exposed before its View menu can pop up at a point mapped from it.
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QMenu* view = Item("miView").menu();
    view->popup(FForm->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(view->isVisible());
    // F1 goes to the popup with the item under test highlighted.
    view->setActiveAction(&Item(item));
    QTest::keyClick(view, Qt::Key_F1);
    view->hide();
    qApp->removeEventFilter(&THelpSystem::Instance());
    THelpSystem::Instance().SetOpener(nullptr);
    QCOMPARE(opened.size(), 1);
    // Only the page name is compared, not the folder it is opened from.
    QCOMPARE(opened[0].fileName(), page);
  }

  void helpItemOpensTheContents() {
    QList<QUrl> opened;
    THelpSystem::Instance().SetOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    // Triggering the help item asks the opener for the contents page, a local file under the help
    // folder.
    Item("h1").trigger();
    THelpSystem::Instance().SetOpener(nullptr);
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].toLocalFile().endsWith(QStringLiteral("/help/index.html")));
  }

 private:
  QAction& Item(const QString& name) const {
    auto* action = FForm->findChild<QAction*>(name);
    // qFatal ends the whole run on a misspelt name, rather than letting a test dereference null.
    if (action == nullptr) qFatal("no menu item %s", qPrintable(name));
    return *action;
  }

  // Held by pointer so init and cleanup can build and drop them for each test, with the form
  // dropped before the home in cleanup.
  std::unique_ptr<TTestConfigHome> FHome;
  std::unique_ptr<TDBScheduleMainForm> FForm;
};

// Builds the application object and runs each private slot as a test, with init and cleanup around
// every one.
QTEST_MAIN(MainMenuTest)
#include "MainMenuTest.moc"
