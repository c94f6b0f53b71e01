// TCurrencyField: a money amount, a float shown as currency.
#pragma once

#include "data/framework/TFloatField.h"

namespace kura {

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(const QString& fieldName)
      : TFloatField(fieldName, TFieldType::ftCurrency, 0) {
    SetCurrency(true);
  }
};

}  // namespace kura
