/*
 * Qt Test checks of the application object and its main window: the window title and menu bar, a
 * close that fails because the settings file cannot be written, and engine errors thrown from
 * event handlers. Each error test swaps in an error presenter that collects messages into a local
 * list, and resets it before that list goes out of scope. main builds the TTorivelleApplication
 * before running the tests, because the test slots cast qApp to it.
 */
#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "UiTestEnvironment.h"
#include "app/TDBScheduleMainForm.h"
#include "app/TTorivelleApplication.h"
#include "engine/error/TKuraErrorState.h"

// An object whose event handler throws, as a failing engine call would.
class Thrower : public QObject {
 public:
  // Only QEvent::User raises; every other event goes on to QObject, so the object otherwise
  // behaves normally.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) kura::KuraRaise(kura::KURA_TABLEOPEN, {.TableName = "todolist"});
    return QObject::event(e);
  }
};

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowHasTheProductTitleAndAMenuBar() {
    TTestConfigHome home;
    TDBScheduleMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.windowTitle().startsWith(QStringLiteral("トリヴェル手帳：")));
    QVERIFY(form.menuBar() != nullptr);
  }

  // A settings file that cannot be written stops the close: the message is
  // shown and the window stays open.
  void failedCloseIsReportedAndKeepsTheWindow() {
    TTestConfigHome home;
    QFile blocker(home.Path() + QStringLiteral("/Marrowby"));  // a file where a folder must go
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto* app = qobject_cast<TTorivelleApplication*>(qApp);
    QStringList shown;
    app->SetErrorPresenter([&shown](const QString& m) { shown << m; });
    TDBScheduleMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.close());
    app->SetErrorPresenter(nullptr);
    QVERIFY(form.isVisible());
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].startsWith(QStringLiteral("設定ファイル ")));
  }

  void exceptionInAHandlerIsShownAndTheLoopGoesOn() {
    auto* app = qobject_cast<TTorivelleApplication*>(qApp);
    QVERIFY(app);
    QStringList shown;
    app->SetErrorPresenter([&shown](const QString& m) { shown << m; });
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // QTRY_COMPARE spins the event loop until both posted events are handled; the second message
    // shows the loop kept running after the first throw.
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(shown.first(),
             QStringLiteral("Kura Engine Error # 10031 The table 'todolist' is already in use"));
    app->SetErrorPresenter(nullptr);
  }
};

int main(int argc, char** argv) {
  TTorivelleApplication app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
