/*
 * Stores values as bytes: a QByteArray is kept as it is, a QString is stored as its UTF-8
 * encoding, and any other type raises the access error. Reading goes through the same bytes, and
 * text is decoded as UTF-8.
 */
#include "data/framework/TBlobField.h"

#include "data/framework/DatabaseError.h"

namespace kura {

TBlobField::TBlobField(const QString& fieldName) : TBlobField(fieldName, TFieldType::ftBlob) {}

TBlobField::TBlobField(const QString& fieldName, TFieldType dataType)
    : TField(fieldName, dataType) {}

QVariant TBlobField::ConvertValue(const QVariant& value) const {
  QByteArray bytes;
  if (value.typeId() == QMetaType::QByteArray) {
    bytes = value.toByteArray();
  } else if (value.typeId() == QMetaType::QString) {
    bytes = value.toString().toUtf8();
  } else {
    AccessError("Blob");
  }
  // An empty result is stored as NULL, so empty and null blobs cannot be told apart.
  return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

QString TBlobField::GetAsString(const QVariant& native) const {
  return QString::fromUtf8(native.toByteArray());
}

QString TBlobField::FormatText(const QVariant& native, bool displayText) const {
  if (!displayText) return GetAsString(native);
  const QString kind = KindName();
  // KindName supplies the label, so a subclass changes the shown kind: "(BLOB)" when there is
  // data, "(blob)" when it is empty.
  return QStringLiteral("(%1)").arg(native.toByteArray().isEmpty() ? kind.toLower() : kind);
}

void TBlobField::LoadFromStream(QIODevice& source) {
  // An unreadable device raises with the device's own error text.
  if (!source.isReadable()) DatabaseError(source.errorString());
  SetAsBytes(source.readAll());
}

void TBlobField::SaveToStream(QIODevice& target) const {
  const QByteArray bytes = AsBytes();
  // A short write raises instead of leaving a partial copy unreported.
  if (target.write(bytes) != bytes.size()) DatabaseError(target.errorString());
}

}  // namespace kura
