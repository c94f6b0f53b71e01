// TParam: one statement parameter: a name (several parameters may share
// one), a field type (ftUnknown until a typed setter or SetDataType gives
// one), a direction and a value. A parameter starts NULL and unbound; any
// assignment binds it. The value is kept exactly as given: an empty text is
// an empty text here (how an empty text reaches the engine is the query
// component's business), and a long text is never shortened.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TParam {
 public:
  explicit TParam(const QString& name = QString(), TFieldType dataType = TFieldType::ftUnknown,
                  TParamType paramType = TParamType::ptUnknown);

  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type) { FDataType = type; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType type) { FParamType = type; }
  bool Bound() const { return FBound; }
  void SetBound(bool value) { FBound = value; }

  bool IsNull() const { return !FValue.isValid(); }
  void Clear();
  QVariant Value() const { return FValue; }
  // Takes the value as it is; a type is derived from it while none is set.
  void SetValue(const QVariant& value);

  QString AsString() const { return FValue.toString(); }
  void SetAsString(const QString& value) { Assign(TFieldType::ftString, value); }
  void SetAsMemo(const QString& value) { Assign(TFieldType::ftMemo, value); }
  qint32 AsInteger() const { return FValue.toInt(); }
  void SetAsInteger(qint32 value) { Assign(TFieldType::ftInteger, value); }
  qint64 AsLargeInt() const { return FValue.toLongLong(); }
  void SetAsLargeInt(qint64 value) {
    Assign(TFieldType::ftLargeint, QVariant::fromValue<qlonglong>(value));
  }
  void SetAsSmallInt(qint16 value) { Assign(TFieldType::ftSmallint, static_cast<int>(value)); }
  void SetAsWord(quint16 value) { Assign(TFieldType::ftWord, static_cast<int>(value)); }
  double AsFloat() const { return FValue.toDouble(); }
  void SetAsFloat(double value) { Assign(TFieldType::ftFloat, value); }
  void SetAsCurrency(double value) { Assign(TFieldType::ftCurrency, value); }
  void SetAsBCD(double value) { Assign(TFieldType::ftBCD, value); }
  bool AsBoolean() const { return FValue.toBool(); }
  void SetAsBoolean(bool value) { Assign(TFieldType::ftBoolean, value); }
  QDateTime AsDateTime() const { return FValue.toDateTime(); }
  void SetAsDateTime(const QDateTime& value) { Assign(TFieldType::ftDateTime, value); }
  void SetAsDate(const QDate& value) { Assign(TFieldType::ftDate, value); }
  void SetAsTime(const QTime& value) { Assign(TFieldType::ftTime, value); }
  QByteArray AsBlob() const { return FValue.toByteArray(); }
  void SetAsBlob(const QByteArray& value) { Assign(TFieldType::ftBlob, value); }

  // Copies name, types, value and bound flag of `other`.
  void Assign(const TParam& other);

 private:
  void Assign(TFieldType type, const QVariant& value);
  static TFieldType TypeOfValue(const QVariant& value);

  QString FName;
  TFieldType FDataType;
  TParamType FParamType;
  QVariant FValue;
  bool FBound = false;
};

}  // namespace kura
