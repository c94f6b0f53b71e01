/*
 * Binds a date picker to a field through a field data link: the link's data-change callback shows
 * the field, its update callback writes the picker back, and user picks go through UserPicked.
 * FShowing marks changes made by ShowDate, so the dateChanged they fire is not taken as a user
 * pick.
 */
#include "dbcontrols/TDBDateEdit.h"

#include "data/framework/TField.h"
#include "dbcontrols/TDBMessagePresenter.h"

TDBDateEdit::TDBDateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  // A single space as the special-value text makes the minimum date display blank; Value and
  // ShowDate both treat that minimum as no date.
  setSpecialValueText(QStringLiteral(" "));
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnEditingChange = [this] { setReadOnly(!FDataLink.CanModify()); };
  connect(this, &QDateEdit::dateChanged, this, &TDBDateEdit::UserPicked);
  ShowDate({});
}

QDate TDBDateEdit::Value() const {
  return date() == minimumDate() ? QDate() : date();
}

void TDBDateEdit::ShowDate(const QDate& value) {
  FShowing = true;
  setDate(value.isValid() ? value : minimumDate());
  FShowing = false;
}

void TDBDateEdit::DataChange() {
  const kura::TField* field = FDataLink.Field();
  ShowDate(field && !field->IsNull() ? field->AsDateTime().date() : QDate());
  setReadOnly(!FDataLink.CanModify());
}

void TDBDateEdit::UpdateData() {
  kura::TField* field = FDataLink.Field();
  if (!field) return;
  const QDate picked = Value();
  if (!picked.isValid()) {
    field->Clear();
    return;
  }
  // Keeps the field's stored time of day; a null field gets midnight.
  const QTime time = field->IsNull() ? QTime(0, 0) : field->AsDateTime().time();
  field->SetAsDateTime(QDateTime(picked, time));
}

void TDBDateEdit::UserPicked(const QDate& picked) {
  if (FShowing) return;
  if (!FDataLink.EditField()) {
    FDataLink.Reset();
    return;
  }
  if (date() != picked) ShowDate(picked);
  FDataLink.SetModified();
}

void TDBDateEdit::focusOutEvent(QFocusEvent* event) {
  if (FDataLink.Modified()) {
    TDBMessagePresenter::Guard(this, [this] { FDataLink.UpdateRecord(); });
  }
  QDateEdit::focusOutEvent(event);
}
