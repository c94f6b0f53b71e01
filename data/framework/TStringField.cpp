/*
 * Implements the text field whose stored form is a QString limited to Size bytes of UTF-8.
 * Incoming values become text (byte arrays read as UTF-8, booleans as True/False, doubles with 15
 * significant digits), and an empty result becomes NULL. Every stored text is measured in UTF-8
 * bytes against Size, whether it arrives through CheckValue or through the direct text path.
 * Reading the text as a number, boolean or date-time goes through the TValueText parsers, with the
 * field's Locale for floats and dates, and a text they refuse raises a conversion error.
 */
#include "data/framework/TStringField.h"

#include "data/framework/DatabaseError.h"
#include "data/framework/TDirectValue.h"
#include "data/framework/TValueText.h"

namespace kura {

TStringField::TStringField(const QString& fieldName, int size)
    : TStringField(fieldName, TFieldType::ftString, size) {}

TStringField::TStringField(const QString& fieldName, TFieldType dataType, int size)
    : TField(fieldName, dataType, size) {}

// An empty text is NULL, as the engine stores it.
QVariant TStringField::ConvertValue(const QVariant& value) const {
  QString text;
  switch (value.typeId()) {
    case QMetaType::QByteArray:
      text = QString::fromUtf8(value.toByteArray());
      break;
    case QMetaType::Bool:
      text = QString::fromLatin1(value.toBool() ? "True" : "False");
      break;
    case QMetaType::Double:
      // Fifteen significant digits keep the text short: 0.1 becomes "0.1" rather than a longer
      // rounding tail.
      text = QString::number(value.toDouble(), 'g', 15);
      break;
    default:
      text = value.toString();
  }
  return text.isEmpty() ? QVariant() : QVariant(text);
}

void TStringField::CheckValue(const QVariant& native) const {
  // The limit is in bytes, not characters: "Grüße" is 5 characters but 7 bytes, so a Size of 5
  // refuses it.
  CheckByteSize(native.toString().toUtf8().size());
}

// The classes with rules of their own (TGuidField) keep the general path;
// an empty text is NULL there.
bool TStringField::SetTextDirect(const QString& value) {
  const TFieldType type = DataType();
  // An empty text, or a subclass with another data type, returns false so the caller uses the
  // general conversion and check path instead.
  if (value.isEmpty() || (type != TFieldType::ftString && type != TFieldType::ftWideString &&
                          type != TFieldType::ftFixedChar)) {
    return false;
  }
  const QByteArray utf8 = value.toUtf8();
  CheckByteSize(utf8.size());
  // The UTF-8 bytes already measured travel with the text, so the text is encoded only once.
  WriteDirect(TDirectValue::OfText(value, utf8));
  return true;
}

void TStringField::CheckByteSize(qsizetype bytes) const {
  // A Size of zero or less sets no limit. For a Size of 10 and 12 bytes, the message names the
  // label, 12 and 10.
  if (Size() > 0 && bytes > Size()) {
    DatabaseError(QString::fromUtf8(SMsg::FieldTooLong).arg(DisplayLabel()).arg(bytes).arg(Size()));
  }
}

qint64 TStringField::GetAsLargeInt(const QVariant& native) const {
  qint64 value = 0;
  if (!TValueText::ParseInteger(native.toString(), value))
    ConvertError(SMsg::InvalidInteger, native.toString());
  return value;
}

double TStringField::GetAsFloat(const QVariant& native) const {
  double value = 0;
  if (!TValueText::ParseFloat(native.toString(), Locale(), value))
    ConvertError(SMsg::InvalidFloat, native.toString());
  return value;
}

bool TStringField::GetAsBoolean(const QVariant& native) const {
  bool value = false;
  if (!TValueText::ParseBoolean(native.toString(), value))
    ConvertError(SMsg::InvalidBoolean, native.toString());
  return value;
}

QDateTime TStringField::GetAsDateTime(const QVariant& native) const {
  QDateTime value;
  if (!TValueText::ParseDateTime(native.toString(), Locale(), value))
    ConvertError(SMsg::InvalidDateTime, native.toString());
  return value;
}

}  // namespace kura
