// TAutoIncField: a 32-bit number the engine gives each new record.
#pragma once

#include <limits>

#include "data/framework/TIntegerField.h"

namespace kura {

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(const QString& fieldName)
      : TIntegerField(fieldName, TFieldType::ftAutoInc, std::numeric_limits<qint32>::min(),
                      std::numeric_limits<qint32>::max()) {}
};

}  // namespace kura
