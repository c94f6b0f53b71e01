/*
 * A line edit that ends the caption edit once, reporting the trimmed text through Committed, or
 * Cancelled when the text is blank or the edit is dropped.
 */
#include "scheduler/TSchedulerInplaceEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

TSchedulerInplaceEdit::TSchedulerInplaceEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("InplaceEdit"));
  setAttribute(Qt::WA_InputMethodEnabled);
  setFrame(true);
}

void TSchedulerInplaceEdit::Finish(bool commit) {
  // This flag keeps the result to a single Committed or Cancelled; a focus-out after Enter finds
  // it already set.
  if (FFinished) return;
  FFinished = true;
  if (commit && !text().trimmed().isEmpty())
    emit Committed(text().trimmed());
  else
    emit Cancelled();
}

void TSchedulerInplaceEdit::inputMethodEvent(QInputMethodEvent* e) {
  // The preedit is stored before the base class handles the event, so IsComposing already reflects
  // this event's composition.
  FPreedit = e->preeditString();
  QLineEdit::inputMethodEvent(e);
}

void TSchedulerInplaceEdit::keyPressEvent(QKeyEvent* e) {
  if (!IsComposing()) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      Finish(true);
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      Finish(false);
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TSchedulerInplaceEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A focus change while composing (the candidate window, say) is not the
  // end of the edit.
  if (!IsComposing() && e->reason() != Qt::PopupFocusReason) Finish(true);
}
