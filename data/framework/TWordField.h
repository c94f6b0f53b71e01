// TWordField: a 16-bit unsigned whole number.
#pragma once

#include <limits>

#include "data/framework/TIntegerField.h"

namespace kura {

class TWordField : public TIntegerField {
 public:
  explicit TWordField(const QString& fieldName)
      : TIntegerField(fieldName, TFieldType::ftWord, 0, 65535) {}
};

}  // namespace kura
