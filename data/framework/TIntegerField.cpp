/*
 * Converts values into a whole number stored as qlonglong, and checks each one against the
 * column's own range, further narrowed by MinValue..MaxValue. ConvertValue handles the incoming
 * types. CheckValue and SetIntegerDirect both run through the same CheckRange.
 */
#include "data/framework/TIntegerField.h"

#include <cmath>
#include <limits>

#include "data/framework/DatabaseError.h"
#include "data/framework/TDirectValue.h"
#include "data/framework/TValueText.h"

namespace kura {

TIntegerField::TIntegerField(const QString& fieldName)
    : TIntegerField(fieldName, TFieldType::ftInteger, std::numeric_limits<qint32>::min(),
                    std::numeric_limits<qint32>::max()) {}

TIntegerField::TIntegerField(const QString& fieldName, TFieldType dataType, qint64 lowest,
                             qint64 highest)
    : TNumericField(fieldName, dataType), FLowest(lowest), FHighest(highest) {}

QVariant TIntegerField::ConvertValue(const QVariant& value) const {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      // Rejects NaN, infinities and magnitudes above 9.2e18, which is just under 2^63. That keeps
      // the result of llround inside the qint64 range.
      if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        ConvertError(SMsg::InvalidInteger, value.toString());
      // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
      return QVariant::fromValue<qlonglong>(std::llround(d));
    }
    case QMetaType::Bool:
      return QVariant::fromValue<qlonglong>(value.toBool() ? 1 : 0);
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      qint64 parsed = 0;
      if (!TValueText::ParseInteger(value.toString(), parsed))
        ConvertError(SMsg::InvalidInteger, value.toString());
      return QVariant::fromValue<qlonglong>(parsed);
    }
    default: {
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      if (!ok) ConvertError(SMsg::InvalidInteger, value.toString());
      return QVariant::fromValue<qlonglong>(n);
    }
  }
}

void TIntegerField::CheckValue(const QVariant& native) const {
  CheckRange(native.toLongLong());
}

bool TIntegerField::SetIntegerDirect(qint64 value) {
  CheckRange(value);
  WriteDirect(TDirectValue::OfInteger(value));
  return true;
}

void TIntegerField::CheckRange(qint64 v) const {
  qint64 lowest = FLowest, highest = FHighest;
  // The extra bounds apply as soon as either one is non-zero, and then the zero one counts too.
  // For example, with MaxValue 100 and MinValue left at 0, the range is 0..100, so -5 is out.
  if (FMinValue != 0 || FMaxValue != 0) {
    lowest = std::max(lowest, FMinValue);
    highest = std::min(highest, FMaxValue);
  }
  if (v < lowest || v > highest) {
    DatabaseError(
        QString::fromUtf8(SMsg::FieldRange).arg(v).arg(DisplayLabel()).arg(lowest).arg(highest));
  }
}

QString TIntegerField::GetAsString(const QVariant& native) const {
  return QString::number(native.toLongLong());
}

}  // namespace kura
