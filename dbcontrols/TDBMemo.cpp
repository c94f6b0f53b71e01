/*
 * Edits a memo field in a plain text editor through a field data link. DataChange shows the
 * field's text, typing puts the dataset into edit and marks the link modified, UpdateData writes
 * the text back when the link asks, and losing focus posts it through UpdateRecord. FShowing tells
 * text set by code from typing.
 */
#include "dbcontrols/TDBMemo.h"

#include <QKeyEvent>

#include "data/framework/TField.h"
#include "dbcontrols/TDBMessagePresenter.h"

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnEditingChange = [this] { setReadOnly(!FDataLink.CanModify()); };
  connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::UserEdited);
  setReadOnly(true);
}

void TDBMemo::ShowText(const QString& text) {
  // Without this flag, setting text would raise textChanged and count as a user edit.
  FShowing = true;
  setPlainText(text);
  FShowing = false;
}

void TDBMemo::DataChange() {
  const kura::TField* field = FDataLink.Field();
  ShowText(field ? field->AsString() : QString());
  setReadOnly(!FDataLink.CanModify());
}

void TDBMemo::UpdateData() {
  if (kura::TField* field = FDataLink.Field()) field->SetAsString(toPlainText());
}

void TDBMemo::UserEdited() {
  if (FShowing) return;
  const QString edited = toPlainText();
  const int position = textCursor().position();
  // If entering edit is refused, Reset shows the field's text again, dropping the typing.
  if (!FDataLink.EditField()) {
    FDataLink.Reset();
    return;
  }
  // Entering edit may redisplay the field; the typed text is restored, with the cursor kept inside
  // its length.
  if (toPlainText() != edited) {
    ShowText(edited);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, static_cast<int>(edited.size())));
    setTextCursor(cursor);
  }
  FDataLink.SetModified();
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FDataLink.Modified()) {
    FDataLink.Reset();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  if (FDataLink.Modified()) {
    TDBMessagePresenter::Guard(this, [this] { FDataLink.UpdateRecord(); });
  }
  QPlainTextEdit::focusOutEvent(event);
}
