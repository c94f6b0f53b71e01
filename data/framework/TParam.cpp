/*
 * Holds one parameter's name, type, direction and value. Every setter marks the parameter bound,
 * and SetValue derives a type only while none is set.
 */
#include "data/framework/TParam.h"

namespace kura {

TParam::TParam(const QString& name, TFieldType dataType, TParamType paramType)
    : FName(name), FDataType(dataType), FParamType(paramType) {}

void TParam::Clear() {
  // The value becomes NULL, but the parameter stays bound and keeps its type.
  FValue = QVariant();
  FBound = true;
}

void TParam::SetValue(const QVariant& value) {
  // The type is derived only once. For example, SetValue("a") gives ftString, and a later
  // SetValue(5) keeps ftString.
  if (FDataType == TFieldType::ftUnknown) FDataType = TypeOfValue(value);
  FValue = value;
  FBound = true;
}

void TParam::Assign(TFieldType type, const QVariant& value) {
  FDataType = type;
  FValue = value;
  FBound = true;
}

void TParam::Assign(const TParam& other) {
  FName = other.FName;
  FDataType = other.FDataType;
  FParamType = other.FParamType;
  FValue = other.FValue;
  FBound = other.FBound;
}

// An invalid QVariant or an unlisted type gives ftUnknown, so a later SetValue can still derive a
// type.
TFieldType TParam::TypeOfValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return TFieldType::ftString;
    case QMetaType::Int:
    case QMetaType::UInt:
      return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return TFieldType::ftLargeint;
    case QMetaType::Short:
      return TFieldType::ftSmallint;
    case QMetaType::UShort:
      return TFieldType::ftWord;
    case QMetaType::Double:
    case QMetaType::Float:
      return TFieldType::ftFloat;
    case QMetaType::Bool:
      return TFieldType::ftBoolean;
    case QMetaType::QDate:
      return TFieldType::ftDate;
    case QMetaType::QTime:
      return TFieldType::ftTime;
    case QMetaType::QDateTime:
      return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
      return TFieldType::ftBlob;
    default:
      return TFieldType::ftUnknown;
  }
}

}  // namespace kura
