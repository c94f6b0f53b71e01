// TBCDField: a decimal number; Size is the number of decimals (at most 32).
// The value travels as a double rounded to Size decimals.
#pragma once

#include "data/framework/TFloatField.h"

namespace kura {

class TBCDField : public TFloatField {
 public:
  explicit TBCDField(const QString& fieldName, int decimals = 4);
  void SetSize(int size) override;

 protected:
  QVariant ConvertValue(const QVariant& value) const override;
};

}  // namespace kura
