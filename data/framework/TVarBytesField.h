// TVarBytesField: raw bytes of variable length, at most Size bytes.
#pragma once

#include "data/framework/TBytesField.h"

namespace kura {

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(const QString& fieldName, int size = 16)
      : TBytesField(fieldName, TFieldType::ftVarBytes, size) {}
};

}  // namespace kura
