// The data folder and table set-up, end to end: the real program started
// offscreen with a private HOME (first start, second start, a folder
// argument, a foreign table file), and the set-up run in process for the
// caption, the components and the order of the messages.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/TDBScheduleMainForm.h"
#include "app/TDataAccessComponents.h"
#include "app/TMessageLog.h"
#include "app/TTableScripts.h"
#include "app/TTableSetup.h"
#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "tests/sql/definition/AppTableScripts.h"
#include "tests/ui/UiTestEnvironment.h"

namespace {

const QString KConnectFailure = QString::fromUtf8(
    "データベースへ接続できませんでした。\r\n"
    "有効なデータベースファイルをフォルダーに保存してください。");

// One run of the program: its exit, whether it got as far as showing its
// window (the screenshot), and the message boxes it answered.
struct TRun {
  bool Finished = false;
  int ExitCode = -1;
  bool Shown = false;
  QStringList Messages;
};

// The built program, beside this test in the build tree.
QString ProgramPath() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../../app/torivelle"));
}

// A private HOME for the program.
class TProgramHome {
 public:
  QString Home() const { return FDir.path(); }
  QString ProductFolder() const { return Home() + QStringLiteral("/Documents/Torivelle"); }
  QString DataFolder() const { return ProductFolder() + QStringLiteral("/Table"); }

  TRun Start(const QStringList& arguments = {}) const {
    const QString shot = Home() + QStringLiteral("/shot.png");
    const QString log = Home() + QStringLiteral("/messages.log");
    QFile::remove(shot);
    QFile::remove(log);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), Home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home() + QStringLiteral("/config"));
    env.insert(QString::fromLatin1(TMessageLog::KEnvironmentVariable), log);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(ProgramPath(), QStringList{QStringLiteral("--screenshot"), shot} + arguments);
    TRun run;
    run.Finished = program.waitForFinished(60000);
    if (!run.Finished) program.kill(), program.waitForFinished();
    run.ExitCode = program.exitCode();
    run.Shown = QFile::exists(shot);
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
      run.Messages = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
  }

 private:
  QTemporaryDir FDir;
};

// Every file below `folder`: relative path -> content hash and mtime.
QMap<QString, QString> Snapshot(const QString& folder) {
  QMap<QString, QString> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    files.insert(QDir(folder).relativeFilePath(path),
                 hash.toHex() + QLatin1Char(' ') +
                     QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
  }
  return files;
}

QStringList TableFiles(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files);
  for (QString& name : names) name = name.toLower();
  names.removeAll(QStringLiteral("kura.lck"));
  names.sort();
  return names;
}

// The task table's secondary indexes, read by a session of this process.
QStringList TaskIndexes(const QString& folder) {
  kura::TKuraSession session;
  session.SetSessionName(QStringLiteral("CheckSession"));
  kura::TKuraDatabase database;
  database.SetSessionName(QStringLiteral("CheckSession"));
  database.SetDatabaseName(QStringLiteral("CheckDB"));
  database.SetDirectory(folder);
  database.Open();
  kura::TKuraTable table;
  table.SetSessionName(QStringLiteral("CheckSession"));
  table.SetDatabaseName(QStringLiteral("CheckDB"));
  table.SetTableName(QStringLiteral("todolist"));
  return table.GetIndexNames();
}

const QStringList KTableFiles = {"jpdiary.blb",        "jpdiary.dat",        "jpdiary.idx",
                                 "schedulertable.blb", "schedulertable.dat", "schedulertable.idx",
                                 "todolist.dat",       "todolist.idx"};

}  // namespace

class TableSetupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(QFile::exists(ProgramPath()), qPrintable(ProgramPath())); }

  void creationTextsAreTheTablesTexts() {
    QCOMPARE(TTableScripts::Appointments().toUtf8(), QByteArray(kura::test::kAppointmentsScript));
    QCOMPARE(TTableScripts::Diary().toUtf8(), QByteArray(kura::test::kDiaryScript));
    QCOMPARE(TTableScripts::Tasks().toUtf8(), QByteArray(kura::test::kTasksScript));
    QVERIFY(!TTableScripts::Tasks().contains(QLatin1Char('\n')));
  }

  void firstStartCreatesTheTablesAndASecondChangesNothing() {
    TProgramHome home;
    const TRun first = home.Start();
    QVERIFY(first.Finished);
    QCOMPARE(first.Messages, QStringList());
    QVERIFY(first.Shown);
    QCOMPARE(first.ExitCode, 0);
    QCOMPARE(TableFiles(home.DataFolder()), KTableFiles);
    QCOMPARE(TaskIndexes(home.DataFolder()),
             (QStringList{QStringLiteral("DispOrder"), QStringLiteral("DeadlineNdx")}));

    const QMap<QString, QString> before = Snapshot(home.DataFolder());
    const TRun second = home.Start();
    QVERIFY(second.Finished && second.Shown);
    QCOMPARE(second.Messages, QStringList());
    QCOMPARE(Snapshot(home.DataFolder()), before);
  }

  void folderArgumentIsCreatedWithItsParents() {
    TProgramHome home;
    const QString folder = home.Home() + QStringLiteral("/elsewhere/deeper/Tables");
    const TRun run = home.Start({folder});
    QVERIFY(run.Finished && run.Shown);
    QCOMPARE(run.Messages, QStringList());
    QCOMPARE(TableFiles(folder), KTableFiles);
    // The product folder stays under Documents; the default data folder is
    // made but holds no table.
    QVERIFY(QFileInfo(home.ProductFolder()).isDir());
    QCOMPARE(TableFiles(home.DataFolder()), QStringList());
  }

  void foreignTableFileEndsTheProgramUntouched() {
    TProgramHome home;
    QVERIFY(QDir().mkpath(home.DataFolder()));
    const QString foreign = home.DataFolder() + QStringLiteral("/SchedulerTable.dat");
    QByteArray bytes("not a table: ");
    for (int i = 0; i < 4096; ++i) bytes.append(char(i * 37 + 11));
    {
      QFile file(foreign);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    const QMap<QString, QString> before = Snapshot(home.DataFolder());
    const TRun run = home.Start();
    QVERIFY(run.Finished);
    QCOMPARE(run.Messages,
             QStringList{QStringLiteral("warning\tok\t") +
                         QString(KConnectFailure).replace("\r", "\\r").replace("\n", "\\n")});
    QVERIFY(!run.Shown);  // ended when the message loop started
    QFile file(foreign);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QCOMPARE(Snapshot(home.DataFolder()).value(QStringLiteral("SchedulerTable.dat")),
             before.value(QStringLiteral("SchedulerTable.dat")));
  }

  // In process: the first date selection during creation opens the three
  // tables and the caption names the data folder.
  void mainWindowOpensTheTablesDuringCreation() {
    TTestConfigHome config;
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    TMessageRecorder messages;
    {
      TDBScheduleMainForm form;
      const QString folder = home.path() + QStringLiteral("/Documents/Torivelle/Table");
      QCOMPARE(form.windowTitle(), QStringLiteral("トリヴェル手帳：") + folder);
      QCOMPARE(form.DataFolder(), folder);
      QVERIFY(form.DatabaseConnected());
      TDataAccessComponents& data = form.DataAccess();
      QCOMPARE(data.KuraDbSchedule.Directory(), folder);
      QVERIFY(data.KuraSession1.ForceBufferFlush());
      QVERIFY(data.EventsTable.Active());
      QVERIFY(data.DBTableDiary.Active());
      QVERIFY(data.DBTableToDo.Active());
      QCOMPARE(data.DBTableToDo.IndexName(), QStringLiteral("DeadlineNdx"));
      QVERIFY(data.DBTableToDo.Filtered());
    }
    qputenv("HOME", oldHome);
    QCOMPARE(messages.Shown.size(), 0);
  }

  // A folder argument below a plain file cannot be made: its warning and a
  // termination request, then the connection fails on it with the second
  // warning and request.
  void uncreatableFolderArgumentWarnsAndRequestsTermination() {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QFile blocker(home.path() + QStringLiteral("/plain"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString argument = blocker.fileName() + QStringLiteral("/Tables");
    TMessageRecorder messages;
    int terminations = 0;
    {
      TDataAccessComponents data;
      TTableSetup setup(data, nullptr, [&] { ++terminations; });
      setup.Run(argument);
      QCOMPARE(setup.DataFolder(), argument);
      QCOMPARE(setup.ProductFolder(), home.path() + QStringLiteral("/Documents/Torivelle"));
    }
    qputenv("HOME", oldHome);
    QCOMPARE(messages.Shown.size(), 2);
    QCOMPARE(messages.Shown[0].Kind, TMessageKind::Warning);
    QCOMPARE(messages.Shown[0].Text,
             argument + QString::fromUtf8("ディレクトリーを作成できませんでした。"));
    QCOMPARE(messages.Shown[1].Kind, TMessageKind::Warning);
    QCOMPARE(messages.Shown[1].Text, KConnectFailure);
    QCOMPARE(terminations, 2);
  }
};

QTEST_MAIN(TableSetupTest)
#include "TableSetupTest.moc"
