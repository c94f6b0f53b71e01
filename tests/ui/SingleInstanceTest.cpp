// One running instance per program and user: a second guard (or a second
// start of the program) hands over to the first and ends.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "UiTestEnvironment.h"
#include "app/TDBScheduleMainForm.h"
#include "app/TSingleInstanceGuard.h"

// Tests TSingleInstanceGuard, which lets only one holder of a key win. The first Acquire on a key
// returns First and listens on a local socket of that name. Each later Acquire on the same key
// returns Second and makes the first guard emit ActivationRequested, which the main window can
// connect to BringToFront. The last test starts the built program twice in a private home to check
// this end to end.
class SingleInstanceTest : public QObject {
  Q_OBJECT

  static QString UniqueKey(const char* what) {
    // The process id keeps keys of this run from meeting those of another test run beside it.
    return QStringLiteral("KURATEST-%1-%2").arg(QCoreApplication::applicationPid()).arg(what);
  }

 private slots:
  void keyIsTheUpperCasedProgramNameAndTheUser() {
    const QByteArray old = qgetenv("USER");
    qputenv("USER", "alice");
    const QString key = TSingleInstanceGuard::KeyFor(QStringLiteral("torivelle"));
    qputenv("USER", old);
    // KeyFor upper-cases the program name and joins the USER value with a hyphen.
    QCOMPARE(key, QStringLiteral("TORIVELLE-alice"));
  }

  void secondGuardHandsOverToTheFirst() {
    const QString key = UniqueKey("handover");
    TSingleInstanceGuard first(key);
    QCOMPARE(first.Acquire(), TSingleInstanceGuard::TRole::First);
    QSignalSpy activated(&first, &TSingleInstanceGuard::ActivationRequested);
    TSingleInstanceGuard second(key);
    QCOMPARE(second.Acquire(), TSingleInstanceGuard::TRole::Second);
    // The request travels over the socket and is signalled from the event loop, so the count is
    // awaited, not read at once.
    QTRY_COMPARE(activated.size(), 1);
    TSingleInstanceGuard third(key);
    QCOMPARE(third.Acquire(), TSingleInstanceGuard::TRole::Second);
    // Each further Second adds one more activation on the same first guard.
    QTRY_COMPARE(activated.size(), 2);
  }

  void otherKeysDoNotMeet() {
    TSingleInstanceGuard first(UniqueKey("one"));
    TSingleInstanceGuard other(UniqueKey("two"));
    QCOMPARE(first.Acquire(), TSingleInstanceGuard::TRole::First);
    QCOMPARE(other.Acquire(), TSingleInstanceGuard::TRole::First);
  }

  void staleSocketOfACrashedRunDoesNotBlock() {
    const QString key = UniqueKey("stale");
    const QString path = QDir::tempPath() + QLatin1Char('/') + key;
    QFile stale(path);  // what a killed instance leaves behind: a name nobody answers on
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    TSingleInstanceGuard guard(key);
    // A plain file left at the socket's path in the temp folder must not make the guard think
    // another instance runs.
    QCOMPARE(guard.Acquire(), TSingleInstanceGuard::TRole::First);
    TSingleInstanceGuard second(key);
    // The next guard meets the new listener, so the first one really took over the name.
    QCOMPARE(second.Acquire(), TSingleInstanceGuard::TRole::Second);
  }

  void garbageOnTheSocketIsIgnored() {
    const QString key = UniqueKey("garbage");
    TSingleInstanceGuard guard(key);
    QCOMPARE(guard.Acquire(), TSingleInstanceGuard::TRole::First);
    QSignalSpy activated(&guard, &TSingleInstanceGuard::ActivationRequested);
    QLocalSocket socket;
    socket.connectToServer(key);
    QVERIFY(socket.waitForConnected(2000));
    socket.write("HELLO THERE\n");
    QVERIFY(socket.waitForBytesWritten(2000));
    // An unknown line makes the first guard drop the connection without asking for activation.
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(activated.size(), 0);
  }

  void activationRestoresAMinimisedMainWindow() {
    TTestConfigHome home;
    TDBScheduleMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    TSingleInstanceGuard guard(UniqueKey("window"));
    QCOMPARE(guard.Acquire(), TSingleInstanceGuard::TRole::First);
    // Wired as the program wires it: an activation restores and raises the main window.
    connect(&guard, &TSingleInstanceGuard::ActivationRequested, &form,
            &TDBScheduleMainForm::BringToFront);
    TSingleInstanceGuard second(UniqueKey("window"));
    QCOMPARE(second.Acquire(), TSingleInstanceGuard::TRole::Second);
    QTRY_VERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());
  }

  // The built program, started twice by the same (made-up) user.
  void secondStartOfTheProgramEndsWithoutWritingSettings() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    const QString user = QStringLiteral("kuratest%1").arg(QCoreApplication::applicationPid());
    env.insert(QStringLiteral("USER"), user);
    // The socket path follows KeyFor: the upper-cased program name, a hyphen and the user.
    const QString socket = QDir::tempPath() + QStringLiteral("/TORIVELLE-") + user;

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(TORIVELLE_PROGRAM), {});
    QVERIFY(first.waitForStarted());
    // The second start must find the first one listening, so it waits for the socket file to
    // appear.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TORIVELLE_PROGRAM), {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second start ends normally with exit code 0, and the first instance is still running.
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
    // kill gives no normal shutdown, so the socket file is removed by hand to keep the temp folder
    // clean.
    QLocalServer::removeServer(QStringLiteral("TORIVELLE-") + user);
    // The first was killed and the second ended early, so neither may have written the settings
    // file.
    QVERIFY(
        !QFile::exists(home.path() + QStringLiteral("/config/Marrowby/Torivelle/torivelle.ini")));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
