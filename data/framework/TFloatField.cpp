/*
 * Implements the double-valued field. ConvertValue turns text, bytes, booleans and numbers into a
 * finite double and raises the conversion error otherwise. CheckValue then applies the optional
 * range. The getters and FormatText read that stored double, and FormatText switches to locale
 * currency text only for display with no display format.
 */
#include "data/framework/TFloatField.h"

#include <cmath>

#include "data/framework/DatabaseError.h"
#include "data/framework/TValueText.h"

namespace kura {

TFloatField::TFloatField(const QString& fieldName)
    : TFloatField(fieldName, TFieldType::ftFloat, 0) {}

TFloatField::TFloatField(const QString& fieldName, TFieldType dataType, int size)
    : TNumericField(fieldName, dataType, size) {}

QVariant TFloatField::ConvertValue(const QVariant& value) const {
  double d = 0;
  bool ok = true;
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
    // Text and byte arrays are parsed with the field's locale, so the decimal separator follows
    // that locale rather than QVariant's own conversion.
    ok = TValueText::ParseFloat(value.toString(), Locale(), d);
  } else if (value.typeId() == QMetaType::Bool) {
    d = value.toBool() ? 1 : 0;
  } else {
    d = value.toDouble(&ok);
  }
  // A parse failure, an infinity or a NaN all raise the invalid-float error.
  if (!ok || !std::isfinite(d)) ConvertError(SMsg::InvalidFloat, value.toString());
  return d;
}

void TFloatField::CheckValue(const QVariant& native) const {
  // The range applies as soon as either bound is nonzero. For example, Min -5 with Max 0 rejects
  // 1, while Min 0 with Max 0 disables the check entirely.
  if (FMinValue == 0 && FMaxValue == 0) return;
  const double v = native.toDouble();
  if (v < FMinValue || v > FMaxValue) {
    DatabaseError(QString::fromUtf8(SMsg::FieldRange)
                      .arg(v)
                      .arg(DisplayLabel())
                      .arg(FMinValue)
                      .arg(FMaxValue));
  }
}

QString TFloatField::GetAsString(const QVariant& native) const {
  // The 'g' format uses FPrecision significant digits. With the default of 15, the sum 0.1+0.2
  // prints as "0.3".
  return QString::number(native.toDouble(), 'g', FPrecision);
}

qint64 TFloatField::GetAsLargeInt(const QVariant& native) const {
  const double d = native.toDouble();
  if (std::fabs(d) > 9.2e18) AccessError("Integer");
  // llround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
  return std::llround(d);
}

QString TFloatField::FormatText(const QVariant& native, bool displayText) const {
  // Only the display text uses currency formatting; edit text and any explicit display format go
  // through the numeric base class.
  if (displayText && FCurrency && DisplayFormat().isEmpty())
    return Locale().toCurrencyString(native.toDouble());
  return TNumericField::FormatText(native, displayText);
}

}  // namespace kura
