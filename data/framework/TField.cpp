/*
 * Implements reading and writing a field's value through its dataset. Each getter fetches the
 * native value with GetData and returns a type default (0, empty or invalid) for NULL. Otherwise
 * it hands the value to a virtual GetAs method; the base versions of the non-text ones raise an
 * access error. SetAsVariant converts with ConvertValue, checks with CheckValue and writes with
 * SetData, and the dataset calls Validate and Change around its write. Name, kind and size may
 * change only while the dataset is closed.
 */
#include "data/framework/TField.h"

#include <limits>

#include "data/framework/DatabaseError.h"
#include "data/framework/TDataSet.h"

namespace kura {

TField::TField(const QString& fieldName, TFieldType dataType, int size)
    : FFieldName(fieldName), FDataType(dataType), FSize(size) {}

TField::~TField() = default;

void TField::SetFieldName(const QString& name) {
  // Columns are bound by name when the dataset opens, so renaming a field of an open dataset
  // raises.
  if (FDataSet && FDataSet->Active()) DatabaseError(SMsg::DataSetOpen);
  FFieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (FDataSet && FDataSet->Active()) DatabaseError(SMsg::DataSetOpen);
  FFieldKind = kind;
}

void TField::SetSize(int size) {
  if (size < 0) DatabaseError(SMsg::InvalidFieldSize);
  if (FDataSet && FDataSet->Active()) DatabaseError(SMsg::DataSetOpen);
  FSize = size;
}

bool TField::CanModify() const {
  return !FReadOnly && FDataSet && FDataSet->Active() && FDataSet->CanModify();
}

bool TField::GetData(QVariant& native) const {
  // Cleared first, so a caller never sees a stale value after a false (NULL) return.
  native = QVariant();
  return FDataSet && FDataSet->ReadFieldValue(*this, native);
}

void TField::SetData(const QVariant& native) {
  // A field with no dataset has nowhere to store a value, so the write raises instead of being
  // dropped.
  if (!FDataSet) DatabaseError(SMsg::DataSetClosed);
  FDataSet->WriteFieldValue(*this, native);
}

void TField::WriteDirect(const TDirectValue& value) {
  if (!FDataSet) DatabaseError(SMsg::DataSetClosed);
  FDataSet->WriteFieldDirect(*this, value);
}

bool TField::IsNull() const {
  QVariant native;
  return !GetData(native);
}

QVariant TField::ConvertToNative(const QVariant& value) const {
  // Both an invalid and a null QVariant count as NULL and skip conversion.
  if (!value.isValid() || value.isNull()) return QVariant();
  return ConvertValue(value);
}

void TField::SetAsVariant(const QVariant& value) {
  const QVariant native = ConvertToNative(value);
  // NULL skips CheckValue; a refused value raises before SetData touches the record.
  if (native.isValid()) CheckValue(native);
  SetData(native);
}

QVariant TField::AsVariant() const {
  QVariant native;
  return GetData(native) ? GetAsVariant(native) : QVariant();
}

QString TField::AsString() const {
  QVariant native;
  return GetData(native) ? GetAsString(native) : QString();
}

qint32 TField::AsInteger() const {
  QVariant native;
  if (!GetData(native)) return 0;
  const qint64 value = GetAsLargeInt(native);
  // Narrows the 64-bit reading; a value outside qint32, e.g. 3,000,000,000, raises an Integer
  // access error instead of wrapping.
  if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
    AccessError("Integer");
  return static_cast<qint32>(value);
}

qint64 TField::AsLargeInt() const {
  QVariant native;
  return GetData(native) ? GetAsLargeInt(native) : 0;
}

double TField::AsFloat() const {
  QVariant native;
  return GetData(native) ? GetAsFloat(native) : 0.0;
}

bool TField::AsBoolean() const {
  QVariant native;
  return GetData(native) ? GetAsBoolean(native) : false;
}

QDateTime TField::AsDateTime() const {
  QVariant native;
  return GetData(native) ? GetAsDateTime(native) : QDateTime();
}

QByteArray TField::AsBytes() const {
  QVariant native;
  return GetData(native) ? GetAsBytes(native) : QByteArray();
}

QVariant TField::OldValue() const {
  if (!FDataSet) return QVariant();
  QVariant native;
  return FDataSet->ReadOldFieldValue(*this, native) ? GetAsVariant(native) : QVariant();
}

QString TField::Text() const {
  QString text;
  if (OnGetText) {
    // OnGetText replaces formatting entirely, NULL values included; const_cast is needed because
    // the handler takes a mutable field.
    OnGetText(const_cast<TField&>(*this), text, false);
    return text;
  }
  QVariant native;
  return GetData(native) ? FormatText(native, false) : QString();
}

QString TField::DisplayText() const {
  QString text;
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, true);
    return text;
  }
  QVariant native;
  return GetData(native) ? FormatText(native, true) : QString();
}

void TField::SetText(const QString& text) {
  if (OnSetText) {
    OnSetText(*this, text);
  } else if (text.isEmpty() && !IsStringType(FDataType) && !IsBlob()) {
    Clear();
  } else {
    SetAsString(text);
  }
}

void TField::CheckValue(const QVariant&) const {}

QString TField::GetAsString(const QVariant& native) const {
  return native.toString();
}

qint64 TField::GetAsLargeInt(const QVariant&) const {
  // The base versions have no conversion and raise; subclasses override the ones they support.
  AccessError("Integer");
}

double TField::GetAsFloat(const QVariant&) const {
  AccessError("Float");
}

bool TField::GetAsBoolean(const QVariant&) const {
  AccessError("Boolean");
}

QDateTime TField::GetAsDateTime(const QVariant&) const {
  AccessError("DateTime");
}

QByteArray TField::GetAsBytes(const QVariant& native) const {
  // Bytes default to the UTF-8 of the text form.
  return GetAsString(native).toUtf8();
}

QString TField::FormatText(const QVariant& native, bool) const {
  return GetAsString(native);
}

void TField::AccessError(const char* typeName) const {
  DatabaseError(
      QString::fromUtf8(SMsg::FieldAccess).arg(DisplayLabel(), QString::fromUtf8(typeName)));
}

void TField::ConvertError(const char* format, const QString& text) const {
  DatabaseError(QString::fromUtf8(format).arg(text, DisplayLabel()));
}

void TField::Validate(const QVariant& native) {
  // FValidating stops a handler that writes this same field from running OnValidate again
  // recursively.
  if (!OnValidate || FValidating) return;
  FValidating = true;
  try {
    OnValidate(*this, native);
  } catch (...) {
    // Reset before rethrowing, so a refused value does not leave validation switched off for later
    // writes.
    FValidating = false;
    throw;
  }
  FValidating = false;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

}  // namespace kura
