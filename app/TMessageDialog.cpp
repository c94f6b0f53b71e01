/*
 * Shows a message either through an installed presenter or as a modal QMessageBox whose caption,
 * icon and Japanese buttons follow the kind. Show builds the request and hands it to the presenter
 * when one is set; Confirm is Show with Yes/No, reduced to a bool.
 */
#include "app/TMessageDialog.h"

#include <QMessageBox>
#include <QPushButton>

TMessageResult TMessageDialog::Show(QWidget* parent, TMessageKind kind, const QString& text,
                                    TMessageButtons buttons) {
  const TMessageRequest request{kind, text, buttons};
  if (Presenter()) return Presenter()(request);
  return ShowModal(parent, request);
}

bool TMessageDialog::Confirm(QWidget* parent, const QString& text) {
  return Show(parent, TMessageKind::Confirmation, text, TMessageButtons::YesNo) ==
         TMessageResult::Yes;
}

void TMessageDialog::SetPresenter(TPresenter presenter) {
  Presenter() = std::move(presenter);
}

QString TMessageDialog::CaptionOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Warning:
      return QStringLiteral("警告");
    case TMessageKind::Error:
      return QStringLiteral("エラー");
    case TMessageKind::Information:
      return QStringLiteral("情報");
    case TMessageKind::Confirmation:
      return QStringLiteral("確認");
  }
  // Reached only for a value outside the four kinds.
  return {};
}

TMessageResult TMessageDialog::ShowModal(QWidget* parent, const TMessageRequest& request) {
  // Indexed by the kind's enum value, so the order must follow TMessageKind.
  static constexpr QMessageBox::Icon KIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                                 QMessageBox::Information, QMessageBox::Question};
  QMessageBox box(KIcons[int(request.Kind)], CaptionOf(request.Kind), request.Text,
                  QMessageBox::NoButton, parent);
  if (request.Buttons == TMessageButtons::Ok) {
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    return TMessageResult::Ok;
  }
  QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  // Any close other than the yes button, including Escape, which clicks the no button, gives No.
  return box.clickedButton() == yes ? TMessageResult::Yes : TMessageResult::No;
}

// Function-local static: empty until SetPresenter, and shared by every caller.
TMessageDialog::TPresenter& TMessageDialog::Presenter() {
  static TPresenter presenter;
  return presenter;
}
