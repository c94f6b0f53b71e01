// TLargeintField: a 64-bit signed whole number.
#pragma once

#include <limits>

#include "data/framework/TIntegerField.h"

namespace kura {

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(const QString& fieldName)
      : TIntegerField(fieldName, TFieldType::ftLargeint, std::numeric_limits<qint64>::min(),
                      std::numeric_limits<qint64>::max()) {}
};

}  // namespace kura
