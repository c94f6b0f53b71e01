#include "dbcontrols/TDBRetEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "controls/TReturnKeyRule.h"
#include "data/framework/TField.h"
#include "dbcontrols/TDBMessagePresenter.h"
#include "dbcontrols/TUtf8LengthValidator.h"

using kura::TField;

TDBRetEdit::TDBRetEdit(QWidget* parent)
    : QLineEdit(parent), FValidator(new TUtf8LengthValidator(this)) {
  setValidator(FValidator);
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnEditingChange = [this] { UpdateReadOnly(); };
  FDataLink.OnActiveChange = [this] { UpdateReadOnly(); };
  connect(this, &QLineEdit::textEdited, this, &TDBRetEdit::UserEdited);
  connect(this, &QLineEdit::inputRejected, this, &TDBRetEdit::InputRejected);
  UpdateReadOnly();
}

void TDBRetEdit::SetDataReadOnly(bool value) {
  FDataLink.SetReadOnly(value);
  UpdateReadOnly();
}

int TDBRetEdit::MaxBytes() const {
  return FValidator->MaxBytes();
}

QString TDBRetEdit::FieldText() const {
  const TField* field = FDataLink.Field();
  if (!field) return {};
  return hasFocus() ? field->Text() : field->DisplayText();
}

// Another row, or the field changed by other means: show it and drop any
// pending change.
void TDBRetEdit::DataChange() {
  const TField* field = FDataLink.Field();
  FValidator->SetMaxBytes(field && kura::IsStringType(field->DataType()) ? field->Size() : 0);
  setText(FieldText());
  UpdateReadOnly();
}

void TDBRetEdit::UpdateData() {
  if (TField* field = FDataLink.Field()) field->SetText(text());
}

// Called after the user changed the text. Putting the dataset into edit
// state may re-read the row and show it again, so the user's text is put
// back afterwards.
void TDBRetEdit::UserEdited(const QString& edited) {
  const int position = cursorPosition();
  if (!FDataLink.EditField()) {
    FDataLink.Reset();
    return;
  }
  if (text() != edited) {
    setText(edited);
    setCursorPosition(position);
  }
  FDataLink.SetModified();
}

void TDBRetEdit::InputRejected() {
  const TField* field = FDataLink.Field();
  if (!field || FValidator->MaxBytes() <= 0) return;
  TDBMessagePresenter::ShowError(
      this, QStringLiteral("「%1」に入力できるのは%2バイトまでです（全角文字は3バイト）。"
                           "入力は受け付けられませんでした。")
                .arg(field->DisplayLabel())
                .arg(FValidator->MaxBytes()));
}

void TDBRetEdit::UpdateReadOnly() {
  setReadOnly(!FDataLink.Field() || !FDataLink.CanModify());
}

void TDBRetEdit::keyPressEvent(QKeyEvent* event) {
  if (TReturnKeyRule::Apply(*this, *event, FReturnNext)) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && FDataLink.Modified()) {
    FDataLink.Reset();
    selectAll();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TDBRetEdit::focusInEvent(QFocusEvent* event) {
  if (!FDataLink.Modified()) setText(FieldText());
  QLineEdit::focusInEvent(event);
  if (FCarretEnd) {
    QKeyEvent endKey(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QLineEdit::keyPressEvent(&endKey);
  }
}

// Leaving the edit writes the change into the field; a refused value is
// shown and the change stays in the edit for the user to correct.
void TDBRetEdit::focusOutEvent(QFocusEvent* event) {
  if (FDataLink.Modified()) {
    TDBMessagePresenter::Guard(this, [this] { FDataLink.UpdateRecord(); });
  }
  QLineEdit::focusOutEvent(event);
  if (!FDataLink.Modified()) setText(FieldText());
}
