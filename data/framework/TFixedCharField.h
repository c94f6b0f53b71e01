// TFixedCharField: a string field of the fixed-length string type.
#pragma once

#include "data/framework/TStringField.h"

namespace kura {

class TFixedCharField : public TStringField {
 public:
  explicit TFixedCharField(const QString& fieldName, int size = 20)
      : TStringField(fieldName, TFieldType::ftFixedChar, size) {}
};

}  // namespace kura
