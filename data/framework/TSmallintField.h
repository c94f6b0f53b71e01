// TSmallintField: a 16-bit signed whole number.
#pragma once

#include <limits>

#include "data/framework/TIntegerField.h"

namespace kura {

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(const QString& fieldName)
      : TIntegerField(fieldName, TFieldType::ftSmallint, -32768, 32767) {}
};

}  // namespace kura
