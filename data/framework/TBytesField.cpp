/*
 * Converts values for a raw-bytes field: byte arrays are stored as they are, text is read as
 * hexadecimal, a value longer than a positive Size is refused, and the text form is upper-case
 * hex.
 */
#include "data/framework/TBytesField.h"

#include "data/framework/DatabaseError.h"

namespace kura {

TBytesField::TBytesField(const QString& fieldName, int size)
    : TBytesField(fieldName, TFieldType::ftBytes, size) {}

TBytesField::TBytesField(const QString& fieldName, TFieldType dataType, int size)
    : TField(fieldName, dataType, size) {}

QVariant TBytesField::ConvertValue(const QVariant& value) const {
  if (value.typeId() == QMetaType::QString) {
    const QByteArray hex = value.toString().toLatin1();
    const QByteArray bytes = QByteArray::fromHex(hex);
    // Re-encoding the decoded bytes and comparing them with the input, ignoring case, refuses any
    // text that does not survive the round trip, such as text with a non-hex character or an odd
    // number of digits.
    if (bytes.toHex().compare(hex, Qt::CaseInsensitive) != 0) AccessError("Bytes");
    return bytes;
  }
  if (value.typeId() != QMetaType::QByteArray) AccessError("Bytes");
  return value.toByteArray();
}

void TBytesField::CheckValue(const QVariant& native) const {
  const qsizetype bytes = native.toByteArray().size();
  // A Size of zero or less sets no limit.
  if (Size() > 0 && bytes > Size()) {
    DatabaseError(QString::fromUtf8(SMsg::FieldTooLong).arg(DisplayLabel()).arg(bytes).arg(Size()));
  }
}

QString TBytesField::GetAsString(const QVariant& native) const {
  return QString::fromLatin1(native.toByteArray().toHex()).toUpper();
}

}  // namespace kura
