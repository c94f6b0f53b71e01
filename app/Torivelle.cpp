// Program entry. Options:
//   --screenshot FILE  save a PNG of the main window once it is shown, then exit 0
//   [folder]           the data folder (first argument that is not an option)
// Environment: TORIVELLE_MESSAGE_LOG=FILE answers every message box without
// showing it and logs it to FILE (TMessageLog).
//
// Entry sequence: the application object; the single-instance guard (a
// second start hands over to the running instance and ends at once, before
// any window or table is touched); the main window, then the picture search
// window, the picture size dialog, the to-do window and the diary window;
// the message loop, which ends when the main window has closed.
#include <QCommandLineParser>
#include <QTimer>

#include "app/TDBScheduleMainForm.h"
#include "app/TFormDiary.h"
#include "app/TFormGazouKensaku.h"
#include "app/TFormGazouSize.h"
#include "app/TFormToDoList.h"
#include "app/TMessageLog.h"
#include "app/THelpSystem.h"
#include "app/TSettingsStore.h"
#include "app/TSingleInstanceGuard.h"
#include "app/TTorivelleApplication.h"

namespace {

// Saves a picture of `window` to `file` after the first paint and quits.
void ScheduleScreenshot(QWidget& window, const QString& file) {
  QTimer::singleShot(500, &window, [&window, file] {
    const bool saved = window.grab().save(file, "PNG");
    QCoreApplication::exit(saved ? 0 : 1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  TTorivelleApplication app(argc, argv);
  QCommandLineParser parser;
  QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                QStringLiteral("Save a PNG of the main window and exit."),
                                QStringLiteral("file"));
  parser.addOption(screenshot);
  parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The data folder."));
  parser.process(app);
  const bool takeScreenshot = parser.isSet(screenshot);

  // A picture run is independent of a running instance.
  TSingleInstanceGuard guard(TSingleInstanceGuard::DefaultKey());
  if (!takeScreenshot && guard.Acquire() == TSingleInstanceGuard::TRole::Second) return 0;
  THelpSystem::Instance().Install();
  TMessageLog::InstallFromEnvironment();

  TDBScheduleMainForm mainForm(parser.positionalArguments().value(0));
  TFormGazouKensaku pictureSearch;
  TFormGazouSize pictureSize;
  TFormToDoList toDoList;
  TFormDiary diary;
  {
    const TSettingsStore store;
    toDoList.FormCreate(store);
    diary.FormCreate(store);
  }
  mainForm.SetSecondaryWindows(toDoList, diary);
  QObject::connect(&guard, &TSingleInstanceGuard::ActivationRequested, &mainForm,
                   &TDBScheduleMainForm::BringToFront);
  QObject::connect(&mainForm, &TDBScheduleMainForm::Closed, &app, &QCoreApplication::quit);
  mainForm.show();
  if (takeScreenshot) ScheduleScreenshot(mainForm, parser.value(screenshot));
  return app.exec();
}
