// Program entry. Options:
//   --screenshot FILE  save a PNG of the main window once it is shown, then exit 0
//   [folder]           the data folder (first argument that is not an option)
#include <QCommandLineParser>
#include <QTimer>

#include "app/TDBScheduleMainForm.h"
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

  TDBScheduleMainForm mainForm;
  mainForm.show();
  if (parser.isSet(screenshot)) ScheduleScreenshot(mainForm, parser.value(screenshot));
  return app.exec();
}
