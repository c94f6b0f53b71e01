/*
 * Stores a GUID as braced text. ConvertValue normalises a QUuid to braced upper case and sends
 * anything else through the string field's conversion. CheckValue then accepts only text of
 * exactly GuidSize characters, in braces, that QUuid can parse.
 */
#include "data/framework/TGuidField.h"

#include <QUuid>

#include "data/framework/DatabaseError.h"

namespace kura {

TGuidField::TGuidField(const QString& fieldName)
    : TStringField(fieldName, TFieldType::ftGuid, GuidSize) {}

QVariant TGuidField::ConvertValue(const QVariant& value) const {
  if (value.typeId() == QMetaType::QUuid)
    return value.toUuid().toString(QUuid::WithBraces).toUpper();
  return TStringField::ConvertValue(value);
}

void TGuidField::CheckValue(const QVariant& native) const {
  const QString text = native.toString();
  const bool braced = text.size() == GuidSize && text.startsWith('{') && text.endsWith('}');
  // fromString signals failure with the null UUID, so the null UUID's own braced text is compared
  // separately to keep it valid.
  if (!braced || (QUuid::fromString(text).isNull() && text != QUuid().toString(QUuid::WithBraces)))
    ConvertError(SMsg::InvalidGuid, text);
}

}  // namespace kura
