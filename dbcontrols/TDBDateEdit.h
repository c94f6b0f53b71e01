// TDBDateEdit: a date picker bound to a date (or date-time) field.
//
// A NULL field shows as a blank picker: the picker's minimum date stands
// for "no date" and is shown as a blank text. A date the user picks puts
// the dataset into edit state and is written back when the dataset collects
// pending edits or the picker loses the focus; when the dataset cannot be
// edited the pick is undone. Date-time fields keep their time of day.
#pragma once

#include <QDateEdit>

#include "data/framework/TFieldDataLink.h"

namespace kura {
class TDataSource;
class TField;
}  // namespace kura

class TDBDateEdit : public QDateEdit {
  Q_OBJECT

 public:
  explicit TDBDateEdit(QWidget* parent = nullptr);

  kura::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(kura::TDataSource* source) { FDataLink.SetDataSource(source); }
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
  kura::TField* Field() const { return FDataLink.Field(); }
  bool Modified() const { return FDataLink.Modified(); }
  // The date shown; invalid when the picker is blank.
  QDate Value() const;

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void UpdateData();
  void UserPicked(const QDate& date);
  void ShowDate(const QDate& date);

  kura::TFieldDataLink FDataLink;
  bool FShowing = false;
};
