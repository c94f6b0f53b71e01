/*
 * Sets the application's name and organisation and turns any exception escaping event delivery
 * into a shown message.
 */
#include "app/TTorivelleApplication.h"

#include <exception>

#include "app/TMessageDialog.h"

TTorivelleApplication::TTorivelleApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Torivelle"));
  setOrganizationName(QStringLiteral("Marrowby"));
}

bool TTorivelleApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowException(QStringLiteral("不明なエラーが発生しました。"));
  }
  // After a caught exception the event counts as unhandled, and the event loop keeps running.
  return false;
}

void TTorivelleApplication::ShowException(const QString& message) {
  if (FPresenter) {
    FPresenter(message);
    return;
  }
  TMessageDialog::Show(activeWindow(), TMessageKind::Error, message);
}
