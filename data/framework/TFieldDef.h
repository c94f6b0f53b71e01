// TFieldDef: the description of one column (name, type, size, required,
// 1-based field number, attributes), as the record source reports it when
// the dataset opens or as the program sets it before creating a table.
// CreateField makes the field class that belongs to the type. Every setter
// ends in Changed(), which a subclass may use to tell its owner.
#pragma once

#include <QString>
#include <memory>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TField;

class TFieldDef {
 public:
  TFieldDef(const QString& name, TFieldType dataType, int size = 0, bool required = false);
  virtual ~TFieldDef();

  const QString& Name() const { return FName; }
  void SetName(const QString& name) {
    FName = name;
    Changed();
  }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type) {
    FDataType = type;
    Changed();
  }
  int Size() const { return FSize; }
  void SetSize(int size);
  bool Required() const { return FRequired; }
  void SetRequired(bool value) {
    FRequired = value;
    Changed();
  }
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int value) {
    FFieldNo = value;
    Changed();
  }
  int Precision() const { return FPrecision; }
  void SetPrecision(int value) {
    FPrecision = value;
    Changed();
  }
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes value) {
    FAttributes = value;
    Changed();
  }

  // The field of this column's type, with its name, size and flags; null
  // for a type that has no field class.
  std::unique_ptr<TField> CreateField() const;
  // The field class for `type`; null when there is none.
  static std::unique_ptr<TField> CreateFieldOfType(TFieldType type, const QString& name, int size);

 protected:
  // Called after every change of a property (a subclass tells its owner).
  virtual void Changed() {}

 private:
  QString FName;
  TFieldType FDataType;
  int FSize;
  bool FRequired;
  int FFieldNo = 0;
  int FPrecision = 0;
  TFieldAttributes FAttributes;
};

}  // namespace kura
