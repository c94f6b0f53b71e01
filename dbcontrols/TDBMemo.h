// TDBMemo: a multi-line text editor bound to a memo (or string) field.
//
// Same binding rules as TDBRetEdit: the first change puts the dataset into
// edit state (or is undone when it cannot), the text is written back when
// the dataset collects pending edits and when the memo loses the focus, and
// Escape drops the pending change. Enter makes a new line.
#pragma once

#include <QPlainTextEdit>

#include "data/framework/TFieldDataLink.h"

namespace kura {
class TDataSource;
class TField;
}  // namespace kura

class TDBMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TDBMemo(QWidget* parent = nullptr);

  kura::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(kura::TDataSource* source) { FDataLink.SetDataSource(source); }
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
  kura::TField* Field() const { return FDataLink.Field(); }
  bool Modified() const { return FDataLink.Modified(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void UpdateData();
  void UserEdited();
  void ShowText(const QString& text);

  kura::TFieldDataLink FDataLink;
  bool FShowing = false;  // the text is being set from the field
};
