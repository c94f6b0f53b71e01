/*
 * Checks the decimal count and rounds each assigned value to that many decimals.
 */
#include "data/framework/TBCDField.h"

#include <cmath>

#include "data/framework/DatabaseError.h"

namespace kura {

TBCDField::TBCDField(const QString& fieldName, int decimals)
    : TFloatField(fieldName, TFieldType::ftBCD, decimals) {
  if (decimals < 0 || decimals > 32) DatabaseError(SMsg::InvalidFieldSize);
}

void TBCDField::SetSize(int size) {
  if (size > 32) DatabaseError(SMsg::InvalidFieldSize);
  TFloatField::SetSize(size);
}

QVariant TBCDField::ConvertValue(const QVariant& value) const {
  const double d = TFloatField::ConvertValue(value).toDouble();
  // From 15 decimals up, the double is returned unrounded. Below that it is rounded: with Size 2,
  // 3.14159 becomes round(314.159) / 100 = 3.14.
  if (Size() >= 15) return d;
  const double scale = std::pow(10.0, Size());
  return std::round(d * scale) / scale;
}

}  // namespace kura
