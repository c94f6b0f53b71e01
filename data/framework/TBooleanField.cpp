/*
 * Converts values for a true/false field: booleans pass through, numbers count as true when
 * nonzero, and texts are matched against the two display texts and then the general yes/no forms,
 * so the same semicolon-split texts serve both input and display.
 */
#include "data/framework/TBooleanField.h"

#include "data/framework/DatabaseError.h"
#include "data/framework/TValueText.h"

namespace kura {

TBooleanField::TBooleanField(const QString& fieldName) : TField(fieldName, TFieldType::ftBoolean) {}

QString TBooleanField::ValueText(bool value) const {
  // With "Yes;No" the split is at 3, so true shows "Yes" and false shows "No"; with no semicolon,
  // true shows the whole string and false shows an empty text.
  const qsizetype split = FDisplayValues.indexOf(';');
  if (split < 0) return value ? FDisplayValues : QString();
  return value ? FDisplayValues.left(split) : FDisplayValues.mid(split + 1);
}

QVariant TBooleanField::ConvertValue(const QVariant& value) const {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // Any other type must convert to a number; for example 2.5 gives true and 0 gives false.
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok) ConvertError(SMsg::InvalidBoolean, value.toString());
    return d != 0;
  }
  const QString text = value.toString().trimmed();
  // Blank or all-space text becomes null, not false.
  if (text.isEmpty()) return QVariant();
  // Empty display texts are skipped so that they never match, and the display texts are tried
  // before the general forms.
  for (bool candidate : {true, false}) {
    const QString shown = ValueText(candidate);
    if (!shown.isEmpty() && text.compare(shown, Qt::CaseInsensitive) == 0) return candidate;
  }
  bool parsed = false;
  if (!TValueText::ParseBoolean(text, parsed)) ConvertError(SMsg::InvalidBoolean, text);
  return parsed;
}

QString TBooleanField::GetAsString(const QVariant& native) const {
  return ValueText(native.toBool());
}

}  // namespace kura
