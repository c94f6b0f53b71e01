/*
 * Routes error messages and yes/no questions from the data controls either to replaceable
 * process-wide handlers or, when none is set, to modal message boxes under a fixed caption. Guard
 * turns exceptions from a control's action into such a message.
 */
#include "dbcontrols/TDBMessagePresenter.h"

#include <QMessageBox>
#include <exception>

#include "data/framework/EAbort.h"

namespace {

// Function-local statics are built on first use, so a handler can be set at any time; an empty
// std::function means no handler.
TDBMessagePresenter::TErrorHandler& ErrorHandler() {
  static TDBMessagePresenter::TErrorHandler handler;
  return handler;
}

TDBMessagePresenter::TConfirmHandler& ConfirmHandler() {
  static TDBMessagePresenter::TConfirmHandler handler;
  return handler;
}

const QString& Caption() {
  static const QString caption = QStringLiteral("トリヴェル手帳");
  return caption;
}

}  // namespace

void TDBMessagePresenter::ShowError(QWidget* parent, const QString& message) {
  if (ErrorHandler()) {
    ErrorHandler()(parent, message);
    return;
  }
  QMessageBox::critical(parent, Caption(), message);
}

bool TDBMessagePresenter::Confirm(QWidget* parent, const QString& question) {
  if (ConfirmHandler()) return ConfirmHandler()(parent, question);
  return QMessageBox::question(parent, Caption(), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TDBMessagePresenter::SetErrorHandler(TErrorHandler handler) {
  ErrorHandler() = std::move(handler);
}

void TDBMessagePresenter::SetConfirmHandler(TConfirmHandler handler) {
  ConfirmHandler() = std::move(handler);
}

// EAbort is caught first, so it ends the action without a message. Exceptions not derived from
// std::exception are not caught here.
bool TDBMessagePresenter::Guard(QWidget* parent, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const kura::EAbort&) {
    return false;
  } catch (const std::exception& error) {
    ShowError(parent, QString::fromUtf8(error.what()));
    return false;
  }
}
