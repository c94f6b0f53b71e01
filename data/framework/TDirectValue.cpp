/*
 * Builds the unboxed values and turns them back into the QVariant the general write path would
 * have stored.
 */
#include "data/framework/TDirectValue.h"

namespace kura {

TDirectValue TDirectValue::OfText(const QString& text, QByteArrayView utf8) {
  TDirectValue value(TKind::Text, 0);
  value.FText = &text;
  value.FUtf8 = utf8;
  return value;
}

TDirectValue TDirectValue::OfDateTime(const QDateTime& dateTime) {
  TDirectValue value(TKind::DateTime, 0);
  value.FDateTime = &dateTime;
  return value;
}

QVariant TDirectValue::ToNative() const {
  switch (FKind) {
    case TKind::Integer:
      // qlonglong is the native form of integer fields, so both paths store the same type.
      return QVariant::fromValue<qlonglong>(FInteger);
    case TKind::Text:
      return QVariant(*FText);
    case TKind::DateTime:
      return QVariant(*FDateTime);
  }
  return {};
}

}  // namespace kura
