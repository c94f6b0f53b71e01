// TDBRetEdit: a one-line edit bound to a field of a data source, on which
// Enter moves to the next control as on a paper form (TReturnKeyRule).
//
// Binding. The edit shows the field's display text while it does not have
// the focus and its edit text while it has. The first change the user makes
// puts the dataset into edit state (through the data source's AutoEdit);
// when that is not possible the change is undone. The text goes back into
// the field when the dataset collects pending edits (before a post or a
// move) and when the edit loses the focus. Escape drops the pending change.
//
// Length. For a string field the input is limited to the field's size in
// UTF-8 bytes. A change that would not fit (a typed character, a paste, an
// input-method commit) is refused whole and the user is told why through
// TDBMessagePresenter; the text is never shortened, so no character is cut.
//
// CarretEnd: on entry the caret goes after the last character.
#pragma once

#include <QLineEdit>

#include "data/framework/TFieldDataLink.h"

namespace kura {
class TDataSource;
class TField;
}  // namespace kura

class TUtf8LengthValidator;

class TDBRetEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(bool ReturnNext READ ReturnNext WRITE SetReturnNext)
  Q_PROPERTY(bool CarretEnd READ CarretEnd WRITE SetCarretEnd)

 public:
  explicit TDBRetEdit(QWidget* parent = nullptr);

  kura::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(kura::TDataSource* source) { FDataLink.SetDataSource(source); }
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
  kura::TField* Field() const { return FDataLink.Field(); }
  bool ReturnNext() const { return FReturnNext; }
  void SetReturnNext(bool value) { FReturnNext = value; }
  bool CarretEnd() const { return FCarretEnd; }
  void SetCarretEnd(bool value) { FCarretEnd = value; }
  bool DataReadOnly() const { return FDataLink.ReadOnly(); }
  void SetDataReadOnly(bool value);
  // The byte limit now in force (0 = none).
  int MaxBytes() const;
  bool Modified() const { return FDataLink.Modified(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void UpdateData();
  void UserEdited(const QString& text);
  void InputRejected();
  void UpdateReadOnly();
  QString FieldText() const;

  kura::TFieldDataLink FDataLink;
  TUtf8LengthValidator* FValidator;  // owned by this widget (Qt parent)
  bool FReturnNext = true;
  bool FCarretEnd = false;
};
