// TWideStringField: a string field of the wide-string type. The engine keeps
// both kinds as UTF-8, so the size is in bytes here too.
#pragma once

#include "data/framework/TStringField.h"

namespace kura {

class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(const QString& fieldName, int size = 20)
      : TStringField(fieldName, TFieldType::ftWideString, size) {}
};

}  // namespace kura
