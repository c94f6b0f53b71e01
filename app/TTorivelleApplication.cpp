#include "app/TTorivelleApplication.h"

#include <QMessageBox>
#include <exception>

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
  return false;
}

void TTorivelleApplication::ShowException(const QString& message) {
  if (FPresenter) {
    FPresenter(message);
    return;
  }
  QMessageBox::critical(activeWindow(), QStringLiteral("エラー"), message);
}
