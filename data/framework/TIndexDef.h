// TIndexDef: the description of one index: its name, its key fields as
// names joined by ';', the descending and case-insensitive ones likewise,
// an expression for expression indexes, and its options. Every setter ends
// in Changed(), which a subclass may use to tell its owner.
#pragma once

#include <QString>
#include <QStringList>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TIndexDef {
 public:
  TIndexDef(const QString& name, const QString& fields, TIndexOptions options = {});
  virtual ~TIndexDef();

  const QString& Name() const { return FName; }
  void SetName(const QString& name) {
    FName = name;
    Changed();
  }
  const QString& Fields() const { return FFields; }
  void SetFields(const QString& fields) {
    FFields = fields;
    Changed();
  }
  QStringList FieldList() const;
  const QString& DescFields() const { return FDescFields; }
  void SetDescFields(const QString& fields) {
    FDescFields = fields;
    Changed();
  }
  const QString& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const QString& fields) {
    FCaseInsFields = fields;
    Changed();
  }
  const QString& Expression() const { return FExpression; }
  void SetExpression(const QString& expression) {
    FExpression = expression;
    Changed();
  }
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions options) {
    FOptions = options;
    Changed();
  }

  // "a;b" and " A ; B " name the same fields.
  static QStringList SplitFieldNames(const QString& fields);

 protected:
  // Called after every change of a property (a subclass tells its owner).
  virtual void Changed() {}

 private:
  QString FName, FFields, FDescFields, FCaseInsFields, FExpression;
  TIndexOptions FOptions;
};

}  // namespace kura
